/*
 * Reads a file's state by path; stat follows symbolic links, so a link reports its target, and
 * failures return the errno text.
 */
#include "plataforma/estado_archivo.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "plataforma/error_sistema.hpp"
#include "plataforma/posix/estado_posix.hpp"

namespace tavoki {

std::expected<EstadoArchivo, std::string> estado_archivo(const std::filesystem::path& ruta) {
    struct stat datos {};
    if (::stat(ruta.c_str(), &datos) != 0) return std::unexpected(texto_errno(errno));
    return estado_desde_stat(datos);
}

}  // namespace tavoki
