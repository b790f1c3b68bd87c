/*
 * Converts between UTF-8 and UTF-16 one code point at a time, splitting and joining surrogate
 * pairs by hand.
 */
#include "plataforma/windows/utf16.hpp"

#include "plataforma/utf8.hpp"

namespace tavoki {

std::wstring utf16_desde_utf8(std::string_view utf8) {
    std::wstring salida;
    por_cada_punto(utf8, [&](char32_t punto) {
        if (punto < 0x10000) {
            salida += static_cast<wchar_t>(punto);
        } else {
            // U+1F600 leaves 0xF600: its top ten bits (0x3D) give 0xD83D and its low ten (0x200)
            // give 0xDE00.
            punto -= 0x10000;
            salida += static_cast<wchar_t>(0xD800 + (punto >> 10));
            salida += static_cast<wchar_t>(0xDC00 + (punto & 0x3FF));
        }
    });
    return salida;
}

std::string utf8_desde_utf16(std::wstring_view utf16) {
    std::string salida;
    anadir_utf8_desde_utf16(salida, utf16);
    return salida;
}

void anadir_utf8_desde_utf16(std::string& salida, std::wstring_view utf16) {
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t unidad = static_cast<char16_t>(utf16[i]);
        // The bound is tested before i + 1 is read, so a high surrogate at the very end falls
        // through to U+FFFD.
        if (unidad >= 0xD800 && unidad <= 0xDBFF && i + 1 < utf16.size() &&
            utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            // Advancing i consumes the low half; otherwise the next turn would take it for an
            // unpaired one.
            char32_t baja = static_cast<char16_t>(utf16[++i]);
            anadir_punto_utf8(salida, 0x10000 + ((unidad - 0xD800) << 10) + (baja - 0xDC00));
        } else if (unidad >= 0xD800 && unidad <= 0xDFFF) {
            anadir_punto_utf8(salida, U'\uFFFD');
        } else {
            anadir_punto_utf8(salida, unidad);
        }
    }
}

}  // namespace tavoki
