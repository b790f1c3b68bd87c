#include "plataforma/desinstalador.hpp"

namespace tavoki {

// TavoKI-Setup.exe deja uno que borra lo que la lista nombra.
const bool hay_desinstalador = true;

}  // namespace tavoki
