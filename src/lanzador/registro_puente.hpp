#pragma once
// Cada comando del puente en el registro: nombre, duración y desenlace (nunca el plan ni otra
// respuesta entera).
#include <functional>
#include <string>

#include "plataforma/llamada.hpp"

namespace tavoki {

std::function<void(Respuesta)> responder_con_registro(const std::string& comando,
                                                      std::function<void(Respuesta)> responder);

}  // namespace tavoki
