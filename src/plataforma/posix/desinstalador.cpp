/*
 * Sets the uninstaller flag to false for POSIX builds.
 */
#include "plataforma/desinstalador.hpp"

namespace tavoki {

const bool hay_desinstalador = false;

}  // namespace tavoki
