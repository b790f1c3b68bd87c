/*
 * Decodes UTF-8 one code point at a time and rebuilds text with U+FFFD in place of what is
 * invalid. leer_paso_utf8 judges the bytes at one index, and the repair loop advances by the
 * length it returns, at least 1 even on failure, so it ends. Valid sequences are copied as they
 * stand, not re-encoded.
 */
#include "plataforma/utf8.hpp"

namespace tavoki {

namespace {

constexpr std::string_view reemplazo = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

PasoUtf8 leer_paso_utf8(std::string_view bytes, std::size_t i) {
    auto byte = [&](std::size_t j) { return static_cast<unsigned char>(bytes[j]); };
    unsigned char primero = byte(i);
    if (primero < 0x80) return {primero, 1, true};
    std::size_t largo;
    char32_t punto;
    unsigned char minimo = 0x80, maximo = 0xBF;  // rango del segundo byte
    // C0 and C1 could only spell values below 0x80 in two bytes, so they fall to the last branch
    // with stray continuation bytes and F5 to FF: invalid, length 1.
    if (primero >= 0xC2 && primero <= 0xDF) {
        largo = 2;
        punto = primero & 0x1F;
    } else if (primero >= 0xE0 && primero <= 0xEF) {
        largo = 3;
        punto = primero & 0x0F;
        if (primero == 0xE0) minimo = 0xA0;  // formas largas
        if (primero == 0xED) maximo = 0x9F;  // sustitutos UTF-16
    } else if (primero >= 0xF0 && primero <= 0xF4) {
        largo = 4;
        punto = primero & 0x07;
        if (primero == 0xF0) minimo = 0x90;
        if (primero == 0xF4) maximo = 0x8F;  // más allá de U+10FFFF
    } else {
        return {};
    }
    for (std::size_t k = 1; k < largo; ++k) {
        // The k bytes accepted so far become one replacement and the offending byte is read again
        // as a start: E2 82 41 gives U+FFFD for two bytes, then "A".
        if (i + k >= bytes.size()) return {0, k, false};
        unsigned char siguiente = byte(i + k);
        unsigned char bajo = k == 1 ? minimo : 0x80, alto = k == 1 ? maximo : 0xBF;
        if (siguiente < bajo || siguiente > alto) return {0, k, false};
        // For E2 82 AC the value grows 0x2, 0x82, 0x20AC.
        punto = (punto << 6) | (siguiente & 0x3F);
    }
    return {punto, largo, true};
}

// The caller must pass a valid code point, as no range is checked here.
void anadir_punto_utf8(std::string& salida, char32_t punto) {
    if (punto < 0x80) {
        salida += static_cast<char>(punto);
    } else if (punto < 0x800) {
        salida += static_cast<char>(0xC0 | (punto >> 6));
        salida += static_cast<char>(0x80 | (punto & 0x3F));
    } else if (punto < 0x10000) {
        salida += static_cast<char>(0xE0 | (punto >> 12));
        salida += static_cast<char>(0x80 | ((punto >> 6) & 0x3F));
        salida += static_cast<char>(0x80 | (punto & 0x3F));
    } else {
        salida += static_cast<char>(0xF0 | (punto >> 18));
        salida += static_cast<char>(0x80 | ((punto >> 12) & 0x3F));
        salida += static_cast<char>(0x80 | ((punto >> 6) & 0x3F));
        salida += static_cast<char>(0x80 | (punto & 0x3F));
    }
}

void anadir_utf8_reparado(std::string& salida, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        PasoUtf8 paso = leer_paso_utf8(bytes, i);
        salida += paso.valido ? bytes.substr(i, paso.largo) : reemplazo;
        i += paso.largo;
    }
}

std::string utf8_reparado(std::string_view bytes) {
    std::string salida;
    // Only a first estimate: a single bad byte grows to three.
    salida.reserve(bytes.size());
    anadir_utf8_reparado(salida, bytes);
    return salida;
}

std::string primeros_caracteres(std::string_view texto, std::size_t n) {
    std::size_t fin = 0;
    for (std::size_t vistos = 0; fin < texto.size() && vistos < n; ++vistos) {
        // The first byte counts whatever it is, then its continuation bytes follow: "ñu" with n =
        // 1 gives C3 B1.
        ++fin;
        while (fin < texto.size() && (static_cast<unsigned char>(texto[fin]) & 0xC0) == 0x80) ++fin;
    }
    return std::string(texto.substr(0, fin));
}

}  // namespace tavoki
