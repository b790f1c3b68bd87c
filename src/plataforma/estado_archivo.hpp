#pragma once
// Tamaño y hora de modificación de un archivo, leídos a través de enlaces.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace tavoki {

// __extension__: el entero de 128 bits es de GCC y Clang; así -Wpedantic no avisa en cada uso.
__extension__ typedef unsigned __int128 Nanos;  // nanosegundos desde 1970-01-01 UTC

struct EstadoArchivo {
    std::uint64_t tamano = 0;
    // 0 antes de 1970. En Windows, múltiplo de 100: el sistema guarda décimas de microsegundo.
    Nanos modificado = 0;
    bool operator==(const EstadoArchivo&) const = default;
};

// A través de enlaces simbólicos (y en Windows, de uniones). El error es el texto del
// sistema operativo.
std::expected<EstadoArchivo, std::string> estado_archivo(const std::filesystem::path& ruta);

}  // namespace tavoki
