#pragma once
// El avance de una publicación larga en el error estándar: la salida estándar sigue siendo la
// línea del resultado, y una publicación corta no escribe nada más.
#include <functional>

#include "cli/publicacion_troceada.hpp"

namespace tavoki {

// Una línea cada 10 s, la primera a los 10 s de empezar a cortar.
std::function<void(const AvanceTroceado&)> avance_en_consola();

}  // namespace tavoki
