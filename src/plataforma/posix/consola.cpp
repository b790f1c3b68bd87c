/*
 * Console support for POSIX: no setup is done, and argv bytes are copied without conversion.
 */
#include "plataforma/consola.hpp"

#include <unistd.h>

namespace tavoki {

void preparar_consola() {}

std::vector<std::string> argumentos_utf8(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool salida_es_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

}  // namespace tavoki
