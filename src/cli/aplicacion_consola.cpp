#include "cli/aplicacion_consola.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "plataforma/error_sistema.hpp"

extern char** environ;

namespace tavoki {

void AplicacionConsola::emitir(const std::string& evento, const std::string& carga_json) {
    std::lock_guard cerrojo(cerrojo_);
    oyente_(evento, carga_json);
}

bool AplicacionConsola::salir(int codigo) {
    {
        std::lock_guard cerrojo(cerrojo_);
        std::fflush(nullptr);
    }
    std::_Exit(codigo);
}

std::expected<void, std::string> AplicacionConsola::abrir_url(const std::string& url) {
    std::string programa = "xdg-open";
    char* argumentos[] = {programa.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t hijo = 0;
    int error = posix_spawnp(&hijo, programa.c_str(), nullptr, nullptr, argumentos, environ);
    if (error != 0) return std::unexpected(programa + ": " + texto_errno(error));
    int estado = 0;
    if (waitpid(hijo, &estado, 0) < 0) return std::unexpected(programa + ": " + texto_errno(errno));
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
        return std::unexpected(programa + " failed with status " +
                               std::to_string(WIFEXITED(estado) ? WEXITSTATUS(estado) : -1));
    return {};
}

}  // namespace tavoki
