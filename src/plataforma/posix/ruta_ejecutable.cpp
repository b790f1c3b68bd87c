/*
 * Finds the running executable by reading the /proc/self/exe link, or returns nullopt if that
 * fails.
 */
#include <system_error>

#include "plataforma/proceso.hpp"

namespace tavoki {

std::optional<std::filesystem::path> ruta_ejecutable() {
    std::error_code error;
    auto ruta = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return ruta;
}

}  // namespace tavoki
