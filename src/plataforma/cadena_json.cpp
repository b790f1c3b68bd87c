#include "plataforma/cadena_json.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace tavoki {

void escribir_cadena_json(std::string& salida, std::string_view texto) {
    // Lo corriente (ASCII imprimible sin comillas ni barras) va tal cual; el resto, con los
    // escapes y la sustitución de UTF-8 inválido de nlohmann.
    bool corriente = std::ranges::all_of(
        texto, [](unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
    if (!corriente) {
        using json = nlohmann::json;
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
