#pragma once
// Lectura estricta de JSON que llega de fuera y escritura de cadenas JSON.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavoki {

// Exactamente un valor JSON en UTF-8: sin marca de orden de bytes, sin nada detrás salvo
// espacios JSON. Una clave repetida en cualquier objeto lo rechaza ("duplicate field `x`").
// "-0" queda como número de coma flotante para que ningún lector de enteros sin signo lo tome.
std::expected<nlohmann::json, std::string> analizar_estricto(std::string_view bytes);

// Texto entre comillas con los escapes estándar; lo que no es ASCII va tal cual, en UTF-8.
std::string cadena_json(std::string_view texto);

}  // namespace tavoki
