// Arranque de programas en POSIX. Las descargas no traen bits de permiso y el cliente del
// juego es un programa de Windows, así que se elige cómo arrancarlo por sus primeros bytes:
// - "MZ" (ejecutable PE): con `wine` o `wine64` del PATH; sin ninguno no hay con qué
//   arrancarlo, y eso es un formato que el sistema no ejecuta (ENOEXEC), no un permiso negado;
// - "#!" sin permiso de ejecución: con el intérprete que nombra su primera línea;
// - lo demás (ELF, scripts ejecutables): directamente.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <expected>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "plataforma/proceso.hpp"

extern char** environ;

namespace tavoki {

namespace {

// Los primeros bytes del archivo, o el errno de la lectura.
struct Cabecera {
    std::string bytes;
    int error = 0;
};

Cabecera leer_cabecera(const std::filesystem::path& programa) {
    int fd = ::open(programa.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {{}, errno};
    std::string bytes(256, '\0');
    ssize_t leidos;
    do {
        leidos = ::read(fd, bytes.data(), bytes.size());
    } while (leidos < 0 && errno == EINTR);
    int error = leidos < 0 ? errno : 0;
    ::close(fd);
    bytes.resize(leidos < 0 ? 0 : static_cast<size_t>(leidos));
    return {bytes, error};
}

std::string buscar_en_path(std::string_view nombre) {
    const char* path = std::getenv("PATH");
    std::string_view resto = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!resto.empty()) {
        auto fin = resto.find(':');
        std::string_view carpeta = resto.substr(0, fin);
        resto = fin == std::string_view::npos ? std::string_view{} : resto.substr(fin + 1);
        if (carpeta.empty()) continue;
        std::string candidato = std::string(carpeta) + "/" + std::string(nombre);
        if (::access(candidato.c_str(), X_OK) == 0) return candidato;
    }
    return {};
}

// "#!/bin/sh -e" -> {"/bin/sh", "-e"}: como el núcleo, el resto de la línea es un solo
// argumento.
std::vector<std::string> interprete_de(std::string_view cabecera) {
    auto fin = cabecera.find('\n');
    std::string_view linea = cabecera.substr(2, fin == std::string_view::npos ? fin : fin - 2);
    auto espacio = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!linea.empty() && espacio(linea.front())) linea.remove_prefix(1);
    while (!linea.empty() && espacio(linea.back())) linea.remove_suffix(1);
    if (linea.empty()) return {};
    size_t corte = 0;
    while (corte < linea.size() && !espacio(linea[corte])) ++corte;
    std::vector<std::string> partes{std::string(linea.substr(0, corte))};
    std::string_view argumento = linea.substr(corte);
    while (!argumento.empty() && espacio(argumento.front())) argumento.remove_prefix(1);
    if (!argumento.empty()) partes.emplace_back(argumento);
    return partes;
}

// La orden que arranca `programa`, o el errno de por qué no hay ninguna.
std::expected<std::vector<std::string>, int> orden_de_arranque(
    const std::filesystem::path& programa, std::string_view cabecera) {
    if (cabecera.starts_with("MZ")) {
        for (auto nombre : {"wine", "wine64"}) {
            std::string ejecutor = buscar_en_path(nombre);
            if (!ejecutor.empty()) return std::vector<std::string>{ejecutor, programa.string()};
        }
        return std::unexpected(ENOEXEC);
    }
    if (cabecera.starts_with("#!") && ::access(programa.c_str(), X_OK) != 0) {
        auto orden = interprete_de(cabecera);
        if (!orden.empty()) {
            orden.push_back(programa.string());
            return orden;
        }
    }
    return std::vector<std::string>{programa.string()};
}

Arranque desde_errno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return {TipoArranque::no_encontrado, error};
        case EACCES:
        case EPERM:
            return {TipoArranque::acceso_denegado, error};
        case ENOMEM:
        case EAGAIN:
            return {TipoArranque::sin_memoria, error};
        default:
            return {TipoArranque::otro, error};
    }
}

}  // namespace

Arranque iniciar_programa(const std::filesystem::path& programa,
                          const std::filesystem::path& carpeta) {
    // La ruta se resuelve tras cambiar de carpeta: tiene que ser absoluta.
    std::error_code error_ruta;
    auto absoluto = std::filesystem::absolute(programa, error_ruta);
    if (error_ruta) return desde_errno(error_ruta.value());

    Cabecera cabecera = leer_cabecera(absoluto);
    if (cabecera.error != 0) return desde_errno(cabecera.error);

    auto orden = orden_de_arranque(absoluto, cabecera.bytes);
    if (!orden) return desde_errno(orden.error());
    std::vector<char*> argv;
    for (auto& parte : *orden) argv.push_back(parte.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t acciones;
    posix_spawnattr_t atributos;
    posix_spawn_file_actions_init(&acciones);
    posix_spawnattr_init(&atributos);
    posix_spawn_file_actions_addchdir_np(&acciones, carpeta.c_str());
    // Sesión propia y señales por omisión: el juego no depende de la terminal ni de las
    // máscaras de los hilos del lanzador.
    sigset_t vacio, todas;
    sigemptyset(&vacio);
    sigfillset(&todas);
    posix_spawnattr_setsigmask(&atributos, &vacio);
    posix_spawnattr_setsigdefault(&atributos, &todas);
    posix_spawnattr_setflags(&atributos,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // posix_spawn de glibc devuelve también el fallo de exec del hijo.
    int error = posix_spawn(&pid, argv[0], &acciones, &atributos, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acciones);
    posix_spawnattr_destroy(&atributos);
    if (error != 0) return desde_errno(error);

    // Sólo este hijo se recoge, sin tocar SIGCHLD del proceso; el hilo acaba con el juego
    // o con el lanzador.
    std::thread([pid] {
        int estado;
        while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {TipoArranque::iniciado, 0};
}

}  // namespace tavoki
