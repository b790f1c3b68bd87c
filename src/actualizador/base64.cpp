/*
 * Turns bytes into padded base64 text and back. Both directions rest on one alphabet, whose
 * reverse table is built at compile time. Each packs a group of 3 bytes or 4 characters into the
 * low 24 bits of an integer, and an incomplete last group is closed with padding.
 */
#include "actualizador/base64.hpp"

#include <array>

namespace tavoki {
namespace {

constexpr std::string_view alfabeto =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet map to -1. That includes blanks and '=', so the decoder has to
// deal with those before looking here.
constexpr auto valores = [] {
    std::array<int, 256> tabla{};
    tabla.fill(-1);
    for (std::size_t i = 0; i < alfabeto.size(); ++i)
        tabla[static_cast<unsigned char>(alfabeto[i])] = static_cast<int>(i);
    return tabla;
}();

}  // namespace

std::string base64(std::span<const unsigned char> bytes) {
    std::string texto;
    texto.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::size_t quedan = bytes.size() - i;
        std::uint32_t grupo = std::uint32_t{bytes[i]} << 16;
        if (quedan > 1) grupo |= std::uint32_t{bytes[i + 1]} << 8;
        if (quedan > 2) grupo |= bytes[i + 2];
        // A group with n bytes left yields n + 1 characters of data: one byte gives two characters
        // and "==".
        for (int k = 0; k < 4; ++k)
            texto += k <= static_cast<int>(quedan) ? alfabeto[(grupo >> (18 - 6 * k)) & 63] : '=';
    }
    return texto;
}

std::optional<std::string> desde_base64(std::string_view texto) {
    std::string bytes;
    std::uint32_t grupo = 0;
    int en_grupo = 0;  // caracteres del grupo de 4 en curso
    int relleno = 0;
    for (char c : texto) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            // El relleno sólo cierra el último grupo, tras 2 o 3 caracteres.
            if (en_grupo + relleno < 2) return std::nullopt;
            ++relleno;
            if (en_grupo + relleno > 4) return std::nullopt;
            continue;
        }
        int valor = valores[static_cast<unsigned char>(c)];
        if (valor < 0 || relleno > 0) return std::nullopt;
        grupo = grupo << 6 | static_cast<std::uint32_t>(valor);
        if (++en_grupo == 4) {
            bytes += static_cast<char>(grupo >> 16);
            bytes += static_cast<char>(grupo >> 8);
            bytes += static_cast<char>(grupo);
            grupo = 0;
            en_grupo = 0;
        }
    }
    if (relleno > 0) {
        if (en_grupo + relleno != 4) return std::nullopt;
        // Moves the short group to where a full one would sit. For "TQ==", 19 and 16 make 1232,
        // shifted by 12 it is 0x4D0000, and the top byte is 'M'.
        grupo <<= 6 * relleno;
        // Los bits que el relleno descarta deben ser cero: una sola escritura por bytes.
        if ((relleno == 1 && (grupo & 0xff)) || (relleno == 2 && (grupo & 0xffff)))
            return std::nullopt;
        bytes += static_cast<char>(grupo >> 16);
        if (relleno == 1) bytes += static_cast<char>(grupo >> 8);
    } else if (en_grupo != 0) {
        // A last group without its padding is refused; empty text passes and gives an empty
        // string.
        return std::nullopt;
    }
    return bytes;
}

}  // namespace tavoki
