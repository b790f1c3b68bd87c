#include "plataforma/listado_carpeta.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace tavoki {

namespace {

struct CierreDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

bool listar_carpeta(const std::filesystem::path& carpeta, VisitaCarpeta& visita) {
    std::unique_ptr<DIR, CierreDir> dir(::opendir(carpeta.c_str()));
    if (!dir) return false;
    int fd = ::dirfd(dir.get());
    struct stat propia {};
    if (::fstat(fd, &propia) != 0) return false;
    if (!visita.entrar(
            {static_cast<std::uint64_t>(propia.st_dev), static_cast<std::uint64_t>(propia.st_ino)}))
        return true;
    // Un error de readdir acaba la lista con lo ya entregado.
    while (dirent* entrada = ::readdir(dir.get())) {
        std::string_view nombre = entrada->d_name;
        if (nombre == "." || nombre == "..") continue;
        auto tipo = entrada->d_type;
        bool es_carpeta = tipo == DT_DIR;
        // Los enlaces y los tipos que el sistema no da: un stat por el descriptor de la
        // carpeta dice qué son.
        if (tipo == DT_LNK || tipo == DT_UNKNOWN) {
            struct stat datos {};
            es_carpeta = ::fstatat(fd, entrada->d_name, &datos, 0) == 0 && S_ISDIR(datos.st_mode);
        }
        visita.nombre(nombre, es_carpeta);
    }
    return true;
}

}  // namespace tavoki
