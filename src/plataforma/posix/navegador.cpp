/*
 * Opens a URL by spawning a helper program with the URL as a single argument, and turns spawn,
 * wait and exit failures into text.
 */
#include "plataforma/navegador.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "plataforma/error_sistema.hpp"

extern char** environ;

namespace tavoki {

// Con xdg-open, el abridor por omisión del escritorio; se espera su fin para dar su fallo.
std::expected<void, std::string> abrir_en_navegador(const std::string& url) {
    std::string programa = "xdg-open";
    char* argumentos[] = {programa.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t hijo = 0;
    // posix_spawnp returns its error code directly, unlike waitpid below, which sets errno.
    int error = posix_spawnp(&hijo, programa.c_str(), nullptr, nullptr, argumentos, environ);
    if (error != 0) return std::unexpected(programa + ": " + texto_errno(error));
    int estado = 0;
    if (waitpid(hijo, &estado, 0) < 0) return std::unexpected(programa + ": " + texto_errno(errno));
    // A child killed by a signal has no exit code, so it is reported as -1.
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
        return std::unexpected(programa + " failed with status " +
                               std::to_string(WIFEXITED(estado) ? WEXITSTATUS(estado) : -1));
    return {};
}

}  // namespace tavoki
