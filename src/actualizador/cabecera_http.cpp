/*
 * Compares the start of a line without regard to its case, and trims blanks from both ends of a
 * text.
 */
#include "actualizador/cabecera_http.hpp"

#include <cctype>

namespace tavoki {

// Only linea is lowered, so prefijo must already be in lowercase or it won't match.
bool empieza_sin_mayusculas(std::string_view linea, std::string_view prefijo) {
    if (linea.size() < prefijo.size()) return false;
    for (std::size_t i = 0; i < prefijo.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(linea[i])) != prefijo[i]) return false;
    return true;
}

std::string sin_blancos(std::string_view texto) {
    auto inicio = texto.find_first_not_of(" \t\r\n");
    if (inicio == texto.npos) return {};
    auto fin = texto.find_last_not_of(" \t\r\n");
    return std::string(texto.substr(inicio, fin - inicio + 1));
}

}  // namespace tavoki
