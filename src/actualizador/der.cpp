/*
 * Reads DER elements from the front of a view and builds single ones; a failed `leer` consumes
 * nothing.
 */
#include "actualizador/der.hpp"

namespace tavoki::der {

std::optional<std::string_view> Lector::leer(Etiqueta etiqueta) {
    if (resto.size() < 2 || static_cast<unsigned char>(resto[0]) != etiqueta) return std::nullopt;
    std::size_t largo = static_cast<unsigned char>(resto[1]);
    std::size_t cabecera = 2;
    // One or two length bytes follow: 82 01 2C gives 300, with a four-byte header.
    if (largo == 0x81 || largo == 0x82) {
        std::size_t cifras = largo - 0x80;
        if (resto.size() < 2 + cifras) return std::nullopt;
        largo = 0;
        for (std::size_t i = 0; i < cifras; ++i)
            largo = largo << 8 | static_cast<unsigned char>(resto[2 + i]);
        // DER demands the shortest form: 81 7F is refused, since 127 fits in one byte.
        if (largo < (cifras == 1 ? 0x80u : 0x100u)) return std::nullopt;
        cabecera += cifras;
    } else if (largo >= 0x80) {
        return std::nullopt;
    }
    // The header is already known to fit, so the subtraction can't wrap.
    if (resto.size() - cabecera < largo) return std::nullopt;
    auto contenido = resto.substr(cabecera, largo);
    resto.remove_prefix(cabecera + largo);
    return contenido;
}

// A content mismatch still consumes the element.
bool Lector::leer_igual(Etiqueta etiqueta, std::string_view esperado) {
    auto contenido = leer(etiqueta);
    return contenido && *contenido == esperado;
}

bool Lector::mira(Etiqueta etiqueta) const {
    return !resto.empty() && static_cast<unsigned char>(resto[0]) == etiqueta;
}

std::string elemento(Etiqueta etiqueta, std::string_view contenido) {
    std::string der(1, static_cast<char>(etiqueta));
    // 200 bytes of content get the length 81 C8.
    if (contenido.size() >= 0x80) der += static_cast<char>(0x81);
    der += static_cast<char>(contenido.size());
    return der.append(contenido);
}

}  // namespace tavoki::der
