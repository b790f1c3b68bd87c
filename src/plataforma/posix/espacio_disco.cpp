#include "plataforma/espacio_disco.hpp"

#include <sys/statvfs.h>

#include <cerrno>

namespace tavoki {

std::optional<std::uint64_t> espacio_libre(const std::filesystem::path& carpeta) {
    struct statvfs datos {};
    if (::statvfs(carpeta.c_str(), &datos) != 0) return std::nullopt;
    // f_bavail: lo que queda para quien no es root, como lo vería el jugador.
    return static_cast<std::uint64_t>(datos.f_bavail) * datos.f_frsize;
}

bool es_disco_lleno(const std::error_code& error) {
    if (error.category() != std::generic_category() && error.category() != std::system_category())
        return false;
    return error.value() == ENOSPC || error.value() == EDQUOT;
}

}  // namespace tavoki
