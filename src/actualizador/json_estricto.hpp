#pragma once
// Piezas comunes de los lectores estrictos de JSON: cómo se nombran los valores en los
// mensajes, y la escritura de cadenas JSON.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavoki {

// Cómo se nombra un valor en los mensajes: "string \"5\"", "integer `-1`", "null", "map"...
std::string describir_valor(const nlohmann::json& valor);

// "invalid type: <valor>, expected <esperado>".
std::string tipo_invalido(const nlohmann::json& valor, std::string_view esperado);

// Texto entre comillas con los escapes estándar; lo que no es ASCII va tal cual, en UTF-8.
std::string cadena_json(std::string_view texto);
// Lo mismo, añadido al final de `salida`.
void escribir_cadena_json(std::string& salida, std::string_view texto);

}  // namespace tavoki
