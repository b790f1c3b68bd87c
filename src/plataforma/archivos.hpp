#pragma once
// Detalles del sistema de archivos que cambian de un sistema a otro.
#include <expected>
#include <filesystem>
#include <string>

namespace tavoki {

struct ErrorRenombrado {
    bool en_uso;        // el destino está bloqueado o sin acceso (el juego lo tiene abierto)
    std::string texto;  // texto del sistema operativo
};

// Sustituye `destino` en un solo paso.
std::expected<void, ErrorRenombrado> renombrar_reemplazando(const std::filesystem::path& origen,
                                                            const std::filesystem::path& destino);

}  // namespace tavoki
