/*
 * Selects the solo_barra separator mode for POSIX builds.
 */
#include "plataforma/separadores.hpp"

namespace tavoki {

const Separadores separadores_del_sistema = Separadores::solo_barra;

}  // namespace tavoki
