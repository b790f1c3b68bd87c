/*
 * Sets the shared separator constant to its slash-and-backslash value for Windows.
 */
#include "plataforma/separadores.hpp"

namespace tavoki {

const Separadores separadores_del_sistema = Separadores::barra_y_barra_invertida;

}  // namespace tavoki
