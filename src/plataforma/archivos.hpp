#pragma once
// Detalles del sistema de archivos que cambian de un sistema a otro.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavoki {

struct ErrorRenombrado {
    bool en_uso;        // el destino está bloqueado o sin acceso (el juego lo tiene abierto)
    std::string texto;  // texto del sistema operativo
    bool sin_espacio = false;  // disco lleno (espacio_disco.hpp): esperar no lo arregla
};

// Sustituye `destino` en un solo paso.
std::expected<void, ErrorRenombrado> renombrar_reemplazando(const std::filesystem::path& origen,
                                                            const std::filesystem::path& destino);

// Si hay una carpeta en `ruta`, a través de enlaces (y uniones): lo que falta, un archivo y lo
// que no se puede examinar no lo son.
bool es_carpeta(const std::filesystem::path& ruta);

// Crea la carpeta y las que le falten por encima. Que ya exista no es un fallo; un archivo en
// su sitio sí. El error es el texto del sistema operativo.
std::expected<void, std::string> crear_carpetas(const std::filesystem::path& carpeta);

// Borra un archivo (nunca una carpeta). Que no exista no es un fallo.
std::expected<void, std::string> borrar_archivo(const std::filesystem::path& ruta);

// Crea `ruta` con `contenido`, legible y escribible sólo por el usuario actual, para guardar
// una clave privada. Nunca sustituye nada: si ya existe, falla. Si la escritura falla a medias,
// el archivo no queda. El error es el texto del sistema operativo.
std::expected<void, std::string> crear_archivo_privado(const std::filesystem::path& ruta,
                                                       std::string_view contenido);

// Si otros usuarios pueden leer el archivo (POSIX: permisos de grupo u otros). En Windows
// siempre false: allí crear_archivo_privado ya deja la clave con una DACL sólo del dueño.
bool legible_por_otros(const std::filesystem::path& ruta);

}  // namespace tavoki
