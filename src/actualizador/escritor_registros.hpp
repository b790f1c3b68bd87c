#pragma once
// Los registros en JSON compacto, con las claves en el orden de su descripción: el plan, el
// progreso y el resultado que reciben la página y la consola.
#include <string>

#include "actualizador/registros.hpp"

namespace tavoki {

std::string escribir_plan(const Plan& plan);
std::string escribir_progreso(const Progreso& progreso);
std::string escribir_resultado(const Resultado& resultado);

}  // namespace tavoki
