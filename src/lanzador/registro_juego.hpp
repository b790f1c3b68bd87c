#pragma once
// El arranque del juego en el registro, con el código del sistema si no arrancó.
#include <string>

#include "plataforma/proceso.hpp"

namespace tavoki {

void registrar_arranque_juego(const std::string& programa, const Arranque& arranque);

}  // namespace tavoki
