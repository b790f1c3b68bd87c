#pragma once
// La actualización: los pendientes del plan, tres a la vez, con un `progreso` por archivo.
#include <functional>
#include <string>

#include "actualizador/ajustes.hpp"
#include "actualizador/registros.hpp"

namespace tavoki {

// Cuerpo del comando `actualizar`. `emitir` recibe cada `progreso`, en orden, bajo el
// cerrojo de la actualización. Siempre responde con un Resultado.
Resultado actualizar(const std::string& dir, const Plan& plan, const AjustesMotor& ajustes,
                     const std::function<void(const Progreso&)>& emitir);

}  // namespace tavoki
