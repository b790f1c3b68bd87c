#pragma once
// El manifiesto del servidor de parches, leído del cuerpo de la respuesta tal como llegó.
#include <expected>
#include <string>
#include <string_view>

#include "actualizador/registros.hpp"

namespace tavoki {

// Un único objeto JSON en UTF-8, tipos estrictos, claves repetidas rechazadas, las que sobran
// ignoradas. El error describe la falta ("missing field `x`").
std::expected<Manifiesto, std::string> leer_manifiesto(std::string_view bytes);

}  // namespace tavoki
