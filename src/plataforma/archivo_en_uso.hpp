#pragma once
// Lo que pide sustituir un archivo que este proceso tiene en uso (su ejecutable, una biblioteca
// cargada): reconocerlo por lo que es, no por su nombre, y apartarlo sin pisar nada.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/archivos.hpp"

namespace tavoki {

// POSIX: dispositivo e inodo. Windows: número de serie del volumen e índice del archivo.
struct IdentidadArchivo {
    std::uint64_t volumen = 0;
    std::uint64_t indice = 0;
    bool operator==(const IdentidadArchivo&) const = default;
};

// A través de enlaces. Nada si no se puede examinar.
std::optional<IdentidadArchivo> identidad_archivo(const std::filesystem::path& ruta);

// Los archivos de este proceso que una actualización puede traer, con su ruta de ahora: el
// ejecutable y, en Windows, el WebView2Loader.dll cargado (si lo está).
std::vector<std::filesystem::path> archivos_cargados();

// Renombra sólo si `destino` no existe: un nombre ocupado es un fallo, no una sustitución.
std::expected<void, ErrorRenombrado> renombrar_sin_reemplazar(const std::filesystem::path& origen,
                                                              const std::filesystem::path& destino);

// POSIX: `hacia` recibe los bits de permiso de `desde` (una descarga no trae ninguno, y el
// lanzador nuevo tiene que poder ejecutarse). Windows: nada que copiar.
std::expected<void, std::string> copiar_permisos(const std::filesystem::path& desde,
                                                 const std::filesystem::path& hacia);

// Windows: el atributo de oculto. POSIX: nada, el punto inicial del nombre ya lo oculta.
void ocultar_archivo(const std::filesystem::path& ruta);

}  // namespace tavoki
