#include "actualizador/errores_lectura.hpp"

#include <charconv>
#include <cmath>

#include "plataforma/cadena_json.hpp"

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

std::string describir_numero(std::string_view texto) {
    // nlohmann da el tipo que el número tiene en JSON (entero con o sin signo, o coma
    // flotante si no cabe); "-0" no es un entero sin signo y se nombra como coma flotante.
    if (texto == "-0") return describir_valor(json(-0.0));
    auto valor = json::parse(texto, nullptr, false);
    if (valor.is_discarded()) return "floating point `" + std::string(texto) + "`";
    return describir_valor(valor);
}

std::string tipo_invalido_descrito(std::string_view descripcion, std::string_view esperado) {
    return "invalid type: " + std::string(descripcion) + ", expected " + std::string(esperado);
}

std::string tipo_invalido(const json& valor, std::string_view esperado) {
    return tipo_invalido_descrito(describir_valor(valor), esperado);
}

std::string valor_invalido(std::string_view descripcion, std::string_view esperado) {
    return "invalid value: " + std::string(descripcion) + ", expected " + std::string(esperado);
}

std::string registro_esperado(std::string_view nombre) {
    return "struct " + std::string(nombre);
}

std::string campo_ausente(std::string_view clave) {
    return "missing field `" + std::string(clave) + "`";
}

std::string campo_repetido(std::string_view clave) {
    return "duplicate field `" + std::string(clave) + "`";
}

}  // namespace tavoki
