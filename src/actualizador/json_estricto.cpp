/*
 * Builds the wording that strict readers use when a JSON value has the wrong type, and writes JSON
 * string literals. A rejected value is first turned into a short description, and string values
 * pass through the same quoting routine that is offered for output, so messages and written JSON
 * escape text alike.
 */
#include "actualizador/json_estricto.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavoki {

using json = nlohmann::json;

std::string describir_valor(const json& valor) {
    switch (valor.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return valor.get<bool>() ? "boolean `true`" : "boolean `false`";
        case json::value_t::number_integer:
            return "integer `" + std::to_string(valor.get<json::number_integer_t>()) + "`";
        case json::value_t::number_unsigned:
            return "integer `" + std::to_string(valor.get<json::number_unsigned_t>()) + "`";
        case json::value_t::number_float: {
            double numero = valor.get<double>();
            char texto[64];
            // Notación decimal con ".0" para los enteros; exponente sólo para los enormes.
            auto formato =
                std::fabs(numero) < 1e16 ? std::chars_format::fixed : std::chars_format::general;
            auto [fin, _] = std::to_chars(texto, texto + sizeof texto, numero, formato);
            std::string_view escrito(texto, fin);
            std::string resultado = "floating point `" + std::string(escrito);
            // Fixed notation writes 5.0 as "5", so ".0" is added to tell it from an integer. Text
            // such as "1e+20" has an "e", and "inf" and "nan" have an "n"; those stay as they are.
            if (escrito.find_first_of(".en") == escrito.npos) resultado += ".0";
            return resultado + "`";
        }
        case json::value_t::string:
            return "string " + cadena_json(valor.get_ref<const std::string&>());
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "binary data";
    }
}

std::string tipo_invalido(const json& valor, std::string_view esperado) {
    return "invalid type: " + describir_valor(valor) + ", expected " + std::string(esperado);
}

void escribir_cadena_json(std::string& salida, std::string_view texto) {
    // Lo corriente (ASCII imprimible sin comillas ni barras) va tal cual; el resto, con los
    // escapes y la sustitución de UTF-8 inválido de nlohmann.
    bool corriente = std::ranges::all_of(
        texto, [](unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
    // One odd byte, even a valid accented letter, sends the whole text through the library. Its
    // dump() already adds the quotes, hence the early return; without the replace handler, invalid
    // UTF-8 would throw.
    if (!corriente) {
        salida += json(std::string(texto)).dump(-1, ' ', false, json::error_handler_t::replace);
        return;
    }
    salida += '"';
    salida += texto;
    salida += '"';
}

std::string cadena_json(std::string_view texto) {
    std::string salida;
    escribir_cadena_json(salida, texto);
    return salida;
}

}  // namespace tavoki
