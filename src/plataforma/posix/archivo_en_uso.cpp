/*
 * Tells files apart, renames them without overwriting and copies their permissions, with POSIX
 * calls. The functions share no state and hand failures back as values. A failed rename also says
 * whether the file seems to be in use and whether the disk is full.
 */
#include "plataforma/archivo_en_uso.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "plataforma/error_sistema.hpp"
#include "plataforma/espacio_disco.hpp"
#include "plataforma/proceso.hpp"

namespace tavoki {

std::optional<IdentidadArchivo> identidad_archivo(const std::filesystem::path& ruta) {
    struct stat datos {};
    // stat follows links, so a symbolic link and its target give the same identity, as do two hard
    // links.
    if (::stat(ruta.c_str(), &datos) != 0) return std::nullopt;
    return IdentidadArchivo{static_cast<std::uint64_t>(datos.st_dev),
                            static_cast<std::uint64_t>(datos.st_ino)};
}

std::vector<std::filesystem::path> archivos_cargados() {
    // Only the running executable is listed; if its path cannot be found, the list is empty.
    auto ejecutable = ruta_ejecutable();
    if (!ejecutable) return {};
    return {*ejecutable};
}

std::expected<void, ErrorRenombrado> renombrar_sin_reemplazar(
    const std::filesystem::path& origen, const std::filesystem::path& destino) {
    int codigo = 0;
#ifdef SYS_renameat2
    // RENAME_NOREPLACE (1): la comprobación y el renombrado, de un paso.
    if (::syscall(SYS_renameat2, AT_FDCWD, origen.c_str(), AT_FDCWD, destino.c_str(), 1u) == 0)
        return {};
    codigo = errno;
#else
    // Without the system call, EINVAL leads into the fallback below.
    codigo = EINVAL;
#endif
    // Un sistema de archivos sin RENAME_NOREPLACE: se mira antes; el nombre apartado es único,
    // así que nadie más lo crea entre medias.
    if (codigo == EINVAL || codigo == ENOSYS) {
        struct stat datos {};
        // lstat does not follow links: a broken link at the destination also counts as existing,
        // where rename would replace it.
        if (::lstat(destino.c_str(), &datos) == 0)
            codigo = EEXIST;
        else if (std::rename(origen.c_str(), destino.c_str()) == 0)
            return {};
        else
            codigo = errno;
    }
    // Permission errors also count as in use; EEXIST does not.
    bool en_uso = codigo == ETXTBSY || codigo == EBUSY || codigo == EACCES || codigo == EPERM;
    auto error = std::error_code(codigo, std::generic_category());
    return std::unexpected(ErrorRenombrado{en_uso, texto_error_so(error), es_disco_lleno(error)});
}

std::expected<void, std::string> copiar_permisos(const std::filesystem::path& desde,
                                                 const std::filesystem::path& hacia) {
    struct stat datos {};
    // The mask drops the file type and keeps the permissions with setuid, setgid and sticky:
    // 0100755 becomes 0755.
    if (::stat(desde.c_str(), &datos) != 0 || ::chmod(hacia.c_str(), datos.st_mode & 07777) != 0)
        return std::unexpected(texto_errno(errno));
    return {};
}

void ocultar_archivo(const std::filesystem::path&) {}

}  // namespace tavoki
