#pragma once
// Los mensajes de los lectores estrictos de JSON (manifiesto, plan, argumentos de la página):
// cómo se nombran los valores y cada falta, con las mismas palabras en todos.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavoki {

// Cómo se nombra un valor en los mensajes: "string \"5\"", "integer `-1`", "null", "map"...
std::string describir_valor(const nlohmann::json& valor);
// Lo mismo para un número JSON dado por su texto original.
std::string describir_numero(std::string_view texto);

// "invalid type: <valor>, expected <esperado>", del valor o de su descripción.
std::string tipo_invalido(const nlohmann::json& valor, std::string_view esperado);
std::string tipo_invalido_descrito(std::string_view descripcion, std::string_view esperado);
// "invalid value: <valor>, expected <esperado>".
std::string valor_invalido(std::string_view descripcion, std::string_view esperado);
// "struct <nombre>": un registro donde se esperaba.
std::string registro_esperado(std::string_view nombre);
// "missing field `<clave>`", "duplicate field `<clave>`".
std::string campo_ausente(std::string_view clave);
std::string campo_repetido(std::string_view clave);

}  // namespace tavoki
