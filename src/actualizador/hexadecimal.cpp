/*
 * Converts bytes to hex text by looking up each half byte, and checks that a text has the 64-digit
 * lowercase digest form.
 */
#include "actualizador/hexadecimal.hpp"

#include <algorithm>

namespace tavoki {

void anadir_hexadecimal(std::string& salida, std::span<const unsigned char> bytes,
                        LetrasHex letras) {
    const char* digitos = letras == LetrasHex::minusculas ? "0123456789abcdef" : "0123456789ABCDEF";
    for (unsigned char byte : bytes) {
        // High half first: byte 0x2F gives "2" and then "f", or "F" in uppercase.
        salida += digitos[byte >> 4];
        salida += digitos[byte & 0x0F];
    }
}

std::string hexadecimal(std::span<const unsigned char> bytes) {
    std::string texto;
    texto.reserve(bytes.size() * 2);
    anadir_hexadecimal(texto, bytes);
    return texto;
}

bool es_digest_hex(std::string_view texto) {
    return texto.size() == 64 && std::ranges::all_of(texto, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace tavoki
