#pragma once
// El plan que devuelve la página, leído del argumento que el puente ya analizó: tipos
// estrictos, todos los campos obligatorios, las claves que sobran se ignoran.
#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "actualizador/registros.hpp"

namespace tavoki {

// El error describe la primera falta ("missing field `x`", "invalid type: ...").
std::expected<Plan, std::string> leer_plan(const nlohmann::json& valor);

}  // namespace tavoki
