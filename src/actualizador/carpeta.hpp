#pragma once
// La carpeta del cliente: de `path` del manifiesto a archivo local, estado de archivo,
// digest y archivos que el manifiesto no lista.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "plataforma/estado_archivo.hpp"
#include "plataforma/lector_por_carpeta.hpp"
#include "plataforma/separadores.hpp"

namespace tavoki {

// Rechaza lo que saldría de la carpeta: vacío, absoluto, con raíz, unidad o recurso
// compartido, ":" en el primer segmento, un segmento "..", un byte nulo (rechazo_del_lanzador,
// que también aplica `publish`). El error nombra el path.
std::expected<std::filesystem::path, std::string> archivo_local(
    const std::filesystem::path& carpeta, std::string_view path,
    Separadores separadores = separadores_del_sistema);

// SHA-256 en 64 hexadecimales en minúscula, leyendo de 1 MiB en 1 MiB.
std::expected<std::string, std::string> digest_archivo(const std::filesystem::path& ruta);

struct ArchivoLeido {
    EstadoArchivo estado;
    std::string digest;
};

// Estado y digest de una sola apertura por `lector`: el estado es el del archivo que se lee.
std::expected<ArchivoLeido, std::string> estado_y_digest(LectorPorCarpeta& lector,
                                                         const std::filesystem::path& ruta);

inline constexpr const char* subcarpetas_vigiladas[] = {"data", "System", "SystemEN"};

// Archivos de las subcarpetas vigiladas que no están en `listados` ni son temporales de
// descarga (acaban en `sufijo_temporal`), ordenados por bytes. Nunca falla: lo que no se puede
// listar se omite.
std::vector<std::string> archivos_sobrantes(const std::filesystem::path& carpeta,
                                            const std::unordered_set<std::string_view>& listados);

}  // namespace tavoki
