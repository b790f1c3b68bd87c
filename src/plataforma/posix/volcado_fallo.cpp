/*
 * Crash dump preparation does nothing in POSIX builds.
 */
#include "plataforma/volcado_fallo.hpp"

namespace tavoki {

void preparar_volcado_fallo() {}

}  // namespace tavoki
