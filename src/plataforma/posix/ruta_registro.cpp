/*
 * Chooses the log path from the environment without creating any folder.
 */
#include "plataforma/ruta_registro.hpp"

#include <cstdlib>

namespace tavoki {

std::optional<std::filesystem::path> ruta_registro() {
    // XDG pide ignorar una ruta relativa.
    const char* estado = std::getenv("XDG_STATE_HOME");
    if (estado && *estado == '/') return std::filesystem::path(estado) / "tavoki" / "launcher.log";
    const char* casa = std::getenv("HOME");
    if (!casa || *casa != '/') return std::nullopt;
    // HOME=/home/user gives /home/user/.local/state/tavoki/launcher.log; an unset, empty or
    // relative HOME has already returned nullopt.
    return std::filesystem::path(casa) / ".local" / "state" / "tavoki" / "launcher.log";
}

}  // namespace tavoki
