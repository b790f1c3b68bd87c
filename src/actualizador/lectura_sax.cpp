/*
 * Finds surrogate code points left in decoded strings and turns parser error codes into short
 * messages.
 */
#include "actualizador/lectura_sax.hpp"

#include <rapidjson/error/en.h>

namespace tavoki {

bool con_sustituto_suelto(std::string_view cadena) {
    // U+D7FF is ED 9F BF and passes; U+D800 is ED A0 80 and is caught.
    for (auto i = cadena.find('\xED'); i != cadena.npos; i = cadena.find('\xED', i + 1))
        if (i + 1 < cadena.size() && static_cast<unsigned char>(cadena[i + 1]) >= 0xA0) return true;
    return false;
}

std::string describir_fallo_sax(rapidjson::ParseErrorCode codigo, std::size_t desplazamiento,
                                bool al_final) {
    switch (codigo) {
        case rapidjson::kParseErrorDocumentRootNotSingular:
            return "trailing characters";
        case rapidjson::kParseErrorStringMissQuotationMark:
            return "EOF while parsing a string";
        default:
            break;
    }
    // Tested after the switch, so an unclosed string keeps its own message although it also ends
    // the text.
    if (codigo == rapidjson::kParseErrorDocumentEmpty || al_final)
        return "EOF while parsing a value";
    std::string texto = rapidjson::GetParseError_En(codigo);
    if (texto.ends_with('.')) texto.pop_back();
    return texto + " at byte " + std::to_string(desplazamiento);
}

}  // namespace tavoki
