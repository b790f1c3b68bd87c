#include "actualizador/carpeta.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include "actualizador/hexadecimal.hpp"
#include "actualizador/ruta_temporal.hpp"
#include "plataforma/error_sistema.hpp"
#include "plataforma/ruta_texto.hpp"
#include "plataforma/utf8.hpp"

namespace tavoki {

namespace {

// Llama a `visitar` con cada segmento; para en cuanto devuelve false.
template <class Visitar>
bool cada_segmento(std::string_view path, Separadores separadores, Visitar&& visitar) {
    bool con_barra_invertida = separadores == Separadores::barra_y_barra_invertida;
    std::size_t inicio = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || (con_barra_invertida && path[i] == '\\')) {
            if (!visitar(path.substr(inicio, i - inicio), inicio == 0)) return false;
            inicio = i + 1;
        }
    }
    return true;
}

// Para preguntar a una carpeta por sus archivos basta con poder atravesarla, como para stat
// con la ruta entera; sin O_PATH hace falta poder leerla, y si no se puede se usa la ruta.
#ifdef O_PATH
constexpr int solo_atravesar = O_PATH;
#else
constexpr int solo_atravesar = O_RDONLY;
#endif

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// Los segmentos vacíos ("a//b") y "." se unen tal cual: el sistema los resuelve dentro de
// la misma carpeta, así que no pueden sacar el archivo de la carpeta del cliente.
std::expected<std::filesystem::path, std::string> archivo_local(
    const std::filesystem::path& carpeta, std::string_view path, Separadores separadores) {
    auto rechazo = [&] {
        return std::unexpected("invalid path in manifest: " + std::string(path));
    };
    if (path.empty() || path.front() == '/' || path.front() == '\\') return rechazo();
    // El sistema corta la ruta en el primer nulo: "..\0/x" llegaría a la carpeta de encima.
    if (path.find('\0') != std::string_view::npos) return rechazo();
    bool dentro = cada_segmento(path, separadores, [](std::string_view parte, bool primero) {
        return parte != ".." && !(primero && parte.find(':') != std::string_view::npos);
    });
    if (!dentro) return rechazo();
    // Con "/" como único separador el texto ya es una ruta relativa que no sale de la carpeta:
    // se une tal cual, sin descomponerla antes (va una vez por archivo en cada comprobación).
    if (separadores == Separadores::solo_barra) {
        std::string ruta = carpeta.native();
        if (!ruta.empty() && ruta.back() != '/') ruta += '/';
        ruta += path;
        return std::filesystem::path(std::move(ruta));
    }
    auto ruta = carpeta;
    bool con_raiz = false;
    cada_segmento(path, separadores, [&](std::string_view parte, bool) {
        auto segmento = ruta_desde_texto(parte);
        // En Windows "a/C:b" traería una unidad a mitad de camino y `/` la tomaría como
        // nueva raíz; un segmento así tampoco nombra nada dentro de la carpeta.
        con_raiz = segmento.has_root_name() || segmento.has_root_directory();
        if (!con_raiz) ruta /= segmento;
        return !con_raiz;
    });
    if (con_raiz) return rechazo();
    return ruta;
}

namespace {

EstadoArchivo estado_de(const struct stat& datos) {
    EstadoArchivo estado;
    estado.tamano = static_cast<std::uint64_t>(datos.st_size);
    if (datos.st_mtim.tv_sec >= 0)
        estado.modificado = static_cast<Nanos>(datos.st_mtim.tv_sec) * 1'000'000'000u +
                            static_cast<Nanos>(datos.st_mtim.tv_nsec);
    return estado;
}

std::expected<std::string, std::string> digest_de(int fd) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexto(EVP_MD_CTX_new(),
                                                                     &EVP_MD_CTX_free);
    // Buscado una sola vez: con EVP_sha256() OpenSSL 3 busca el algoritmo en cada inicio.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!contexto || !sha256 || EVP_DigestInit_ex(contexto.get(), sha256, nullptr) != 1)
        return std::unexpected(std::string("SHA-256 is not available"));

    // Un solo trozo de 1 MiB por archivo, en el montón: los hilos del pool tienen pila corta.
    constexpr std::size_t trozo = 1 << 20;
    auto bufer = std::make_unique_for_overwrite<unsigned char[]>(trozo);
    for (;;) {
        ssize_t leidos = ::read(fd, bufer.get(), trozo);
        if (leidos == 0) break;
        if (leidos < 0) {
            if (errno == EINTR) continue;  // una señal no es un fallo de lectura
            return std::unexpected(texto_errno(errno));
        }
        EVP_DigestUpdate(contexto.get(), bufer.get(), static_cast<std::size_t>(leidos));
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    if (EVP_DigestFinal_ex(contexto.get(), digest, &largo) != 1)
        return std::unexpected(std::string("SHA-256 is not available"));
    return hexadecimal(std::span(digest, largo));
}

}  // namespace

std::expected<EstadoArchivo, std::string> estado_archivo(const std::filesystem::path& ruta) {
    struct stat datos {};
    if (::stat(ruta.c_str(), &datos) != 0) return std::unexpected(texto_errno(errno));
    return estado_de(datos);
}

LectorPorCarpeta::~LectorPorCarpeta() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::pair<int, const char*> LectorPorCarpeta::entrada(const std::string& ruta) {
    auto barra = ruta.rfind('/');
    if (barra == std::string::npos || barra == 0) return {AT_FDCWD, ruta.c_str()};
    std::string_view carpeta(ruta.data(), barra);
    if (carpeta != carpeta_) {
        if (descriptor_ >= 0) ::close(descriptor_);
        carpeta_.assign(carpeta);
        descriptor_ = ::open(carpeta_.c_str(), solo_atravesar | O_DIRECTORY | O_CLOEXEC);
    }
    if (descriptor_ < 0) return {AT_FDCWD, ruta.c_str()};
    return {descriptor_, ruta.c_str() + barra + 1};
}

std::expected<EstadoArchivo, std::string> LectorPorCarpeta::estado_archivo(
    const std::filesystem::path& ruta) {
    auto [carpeta, nombre] = entrada(ruta.native());
    struct stat datos {};
    if (::fstatat(carpeta, nombre, &datos, 0) != 0) return std::unexpected(texto_errno(errno));
    return estado_de(datos);
}

std::expected<std::string, std::string> digest_archivo(const std::filesystem::path& ruta) {
    Descriptor archivo{::open(ruta.c_str(), O_RDONLY | O_CLOEXEC)};
    if (archivo.fd < 0) return std::unexpected(texto_errno(errno));
    return digest_de(archivo.fd);
}

std::expected<ArchivoLeido, std::string> LectorPorCarpeta::estado_y_digest(
    const std::filesystem::path& ruta) {
    auto [carpeta, nombre] = entrada(ruta.native());
    Descriptor archivo{::openat(carpeta, nombre, O_RDONLY | O_CLOEXEC)};
    if (archivo.fd < 0) return std::unexpected(texto_errno(errno));
    struct stat datos {};
    if (::fstat(archivo.fd, &datos) != 0) return std::unexpected(texto_errno(errno));
    auto digest = digest_de(archivo.fd);
    if (!digest) return std::unexpected(std::move(digest).error());
    return ArchivoLeido{estado_de(datos), std::move(*digest)};
}

namespace {

struct CierreDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

struct Recorrido {
    const std::unordered_set<std::string_view>& listados;
    std::vector<std::string> sobrantes;
    // Carpetas abiertas en la rama actual (dispositivo, nodo): un enlace que vuelve a una
    // de ellas cerraría un ciclo y no se vuelve a entrar. Dos enlaces a la misma carpeta
    // fuera de la rama sí se recorren, cada uno con su nombre.
    std::vector<std::pair<dev_t, ino_t>> rama;

    void recorrer(const std::filesystem::path& carpeta, const std::string& relativa) {
        std::string texto = relativa + "/";
        auto con_nombre = [&](std::string_view nombre) -> const std::string& {
            texto.resize(relativa.size() + 1);
            anadir_utf8_reparado(texto, nombre);
            return texto;
        };
        // Lo que no se puede examinar (un enlace roto, sin permiso) cuenta como archivo.
        auto archivo = [&](std::string_view nombre) {
            const std::string& relativo = con_nombre(nombre);
            if (!listados.contains(relativo) && !relativo.ends_with(sufijo_temporal))
                sobrantes.push_back(relativo);
        };
        // Las carpetas, y los enlaces y tipos que el sistema no da (un stat dirá qué son),
        // se guardan para después: la lista se cierra antes de bajar, así la profundidad no
        // gasta descriptores. Los archivos se resuelven al leer la lista.
        std::vector<std::pair<std::string, unsigned char>> pendientes;
        {
            std::unique_ptr<DIR, CierreDir> dir(::opendir(carpeta.c_str()));
            if (!dir) return;
            struct stat propia {};
            if (::fstat(::dirfd(dir.get()), &propia) != 0) return;
            if (std::ranges::find(rama, std::pair{propia.st_dev, propia.st_ino}) != rama.end())
                return;
            rama.emplace_back(propia.st_dev, propia.st_ino);
            // Un error de readdir acaba la lista con lo ya entregado.
            while (dirent* entrada = ::readdir(dir.get())) {
                std::string_view nombre = entrada->d_name;
                if (nombre == "." || nombre == "..") continue;
                auto tipo = entrada->d_type;
                if (tipo == DT_DIR || tipo == DT_LNK || tipo == DT_UNKNOWN)
                    pendientes.emplace_back(nombre, tipo);
                else
                    archivo(nombre);
            }
        }
        for (const auto& [nombre, tipo] : pendientes) {
            auto ruta = carpeta / nombre;
            struct stat datos {};
            bool es_carpeta =
                tipo == DT_DIR || (::stat(ruta.c_str(), &datos) == 0 && S_ISDIR(datos.st_mode));
            if (es_carpeta)
                recorrer(ruta, con_nombre(nombre));
            else
                archivo(nombre);
        }
        rama.pop_back();
    }
};

}  // namespace

std::vector<std::string> archivos_sobrantes(const std::filesystem::path& carpeta,
                                            const std::unordered_set<std::string_view>& listados) {
    Recorrido recorrido{listados, {}, {}};
    try {
        for (const char* subcarpeta : subcarpetas_vigiladas)
            recorrido.recorrer(carpeta / subcarpeta, subcarpeta);
    } catch (const std::bad_alloc&) {
        // Sin memoria para más nombres: se entrega lo encontrado, sin fallar.
    }
    std::ranges::sort(recorrido.sobrantes);
    return std::move(recorrido.sobrantes);
}

}  // namespace tavoki
