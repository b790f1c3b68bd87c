#include "plataforma/archivos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "plataforma/error_sistema.hpp"
#include "plataforma/espacio_disco.hpp"

namespace tavoki {

bool es_carpeta(const std::filesystem::path& ruta) {
    struct stat datos {};
    return ::stat(ruta.c_str(), &datos) == 0 && S_ISDIR(datos.st_mode);
}

namespace {

// 0 si la carpeta queda hecha (también si ya estaba); si no, el errno.
int crear_una(const std::filesystem::path& carpeta) {
    if (::mkdir(carpeta.c_str(), 0777) == 0) return 0;
    if (errno != EEXIST) return errno;
    // Otro hilo pudo crearla a la vez. Un archivo en su sitio da el error de
    // std::filesystem::create_directories.
    return es_carpeta(carpeta) ? 0 : ENOTDIR;
}

}  // namespace

std::expected<void, ErrorRenombrado> renombrar_reemplazando(const std::filesystem::path& origen,
                                                            const std::filesystem::path& destino) {
    if (std::rename(origen.c_str(), destino.c_str()) == 0) return {};
    std::error_code error(errno, std::generic_category());
    // ETXTBSY: ejecutable en marcha; EBUSY: punto de montaje o archivo bloqueado;
    // EACCES/EPERM: sin acceso al destino, como el código 5 de Windows.
    bool en_uso = errno == ETXTBSY || errno == EBUSY || errno == EACCES || errno == EPERM;
    return std::unexpected(ErrorRenombrado{en_uso, texto_error_so(error), es_disco_lleno(error)});
}

std::expected<void, std::string> crear_carpetas(const std::filesystem::path& carpeta) {
    int codigo = crear_una(carpeta);
    auto padre = carpeta.parent_path();
    if (codigo == ENOENT && !padre.empty() && padre != carpeta) {
        if (auto hecho = crear_carpetas(padre); !hecho) return hecho;
        codigo = crear_una(carpeta);
    }
    if (codigo != 0) return std::unexpected(texto_errno(codigo));
    return {};
}

std::expected<void, std::string> borrar_archivo(const std::filesystem::path& ruta) {
    if (::unlink(ruta.c_str()) == 0 || errno == ENOENT) return {};
    return std::unexpected(texto_errno(errno));
}

std::expected<void, std::string> crear_archivo_privado(const std::filesystem::path& ruta,
                                                       std::string_view contenido) {
    // O_EXCL: nunca se escribe a través de un enlace ni sobre una clave que ya estaba.
    int descriptor = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) return std::unexpected(texto_errno(errno));
    // La máscara del proceso sólo quita permisos; fchmod deja 0600 aunque el archivo
    // heredara una ACL por omisión de su carpeta.
    int codigo = ::fchmod(descriptor, 0600) == 0 ? 0 : errno;
    for (std::size_t hecho = 0; codigo == 0 && hecho < contenido.size();) {
        auto escrito = ::write(descriptor, contenido.data() + hecho, contenido.size() - hecho);
        if (escrito < 0 && errno != EINTR) codigo = errno;
        if (escrito > 0) hecho += static_cast<std::size_t>(escrito);
    }
    if (codigo == 0 && ::fsync(descriptor) != 0) codigo = errno;
    if (::close(descriptor) != 0 && codigo == 0) codigo = errno;
    if (codigo == 0) return {};
    ::unlink(ruta.c_str());
    return std::unexpected(texto_errno(codigo));
}

bool legible_por_otros(const std::filesystem::path& ruta) {
    struct stat datos {};
    return ::stat(ruta.c_str(), &datos) == 0 && (datos.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

}  // namespace tavoki
