#include "plataforma/lector_por_carpeta.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "plataforma/error_sistema.hpp"
#include "plataforma/posix/estado_posix.hpp"

namespace tavoki {

namespace {

// Para preguntar a una carpeta por sus archivos basta con poder atravesarla, como para stat
// con la ruta entera; sin O_PATH hace falta poder leerla, y si no se puede se usa la ruta.
#ifdef O_PATH
constexpr int solo_atravesar = O_PATH;
#else
constexpr int solo_atravesar = O_RDONLY;
#endif

// Con qué descriptor de carpeta y qué nombre se llega a `ruta` (AT_FDCWD y la ruta entera si
// no hay carpeta abierta). Cambia la carpeta abierta si `ruta` está en otra.
std::pair<int, const char*> entrada(const std::string& ruta, std::string& carpeta_abierta,
                                    std::intptr_t& descriptor) {
    auto barra = ruta.rfind('/');
    // Sin nombre tras la última barra ("data/"), fstatat y openat no darían lo que da la ruta.
    if (barra == std::string::npos || barra == 0 || barra + 1 == ruta.size())
        return {AT_FDCWD, ruta.c_str()};
    std::string_view carpeta(ruta.data(), barra);
    if (carpeta != carpeta_abierta) {
        if (descriptor >= 0) ::close(static_cast<int>(descriptor));
        carpeta_abierta.assign(carpeta);
        descriptor = ::open(carpeta_abierta.c_str(), solo_atravesar | O_DIRECTORY | O_CLOEXEC);
    }
    if (descriptor < 0) return {AT_FDCWD, ruta.c_str()};
    return {static_cast<int>(descriptor), ruta.c_str() + barra + 1};
}

}  // namespace

struct LectorPorCarpeta::Listado {};

LectorPorCarpeta::LectorPorCarpeta() = default;

LectorPorCarpeta::~LectorPorCarpeta() {
    if (descriptor_ >= 0) ::close(static_cast<int>(descriptor_));
}

std::expected<EstadoArchivo, std::string> LectorPorCarpeta::estado_archivo(
    const std::filesystem::path& ruta) {
    auto [carpeta, nombre] = entrada(ruta.native(), carpeta_, descriptor_);
    struct stat datos {};
    if (::fstatat(carpeta, nombre, &datos, 0) != 0) return std::unexpected(texto_errno(errno));
    return estado_desde_stat(datos);
}

std::expected<ArchivoLectura, std::string> LectorPorCarpeta::abrir(
    const std::filesystem::path& ruta) {
    auto [carpeta, nombre] = entrada(ruta.native(), carpeta_, descriptor_);
    int fd = ::openat(carpeta, nombre, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(texto_errno(errno));
    return ArchivoLectura(fd);
}

}  // namespace tavoki
