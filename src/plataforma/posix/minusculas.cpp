/*
 * Lowercases UTF-8 text one code point at a time, appending each re-encoded result to a new
 * string.
 */
#include "plataforma/minusculas.hpp"

#include <locale.h>
#include <wctype.h>

#include "plataforma/utf8.hpp"

namespace tavoki {

namespace {

// La tabla de mayúsculas y minúsculas de Unicode, sin depender del entorno del proceso.
locale_t locale_utf8() {
    // Created once and kept for the life of the process. It is null if the system has neither
    // locale.
    static const locale_t local = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t{});
        return l;
    }();
    return local;
}

}  // namespace

std::string minusculas(std::string_view utf8) {
    locale_t local = locale_utf8();
    std::string salida;
    salida.reserve(utf8.size());
    por_cada_punto(utf8, [&](char32_t punto) {
        // ASCII skips the locale lookup; without a locale, other characters pass through
        // unchanged.
        if (punto < 0x80 || !local) {
            if (punto >= 'A' && punto <= 'Z') punto += 'a' - 'A';
        } else {
            punto = static_cast<char32_t>(towlower_l(static_cast<wint_t>(punto), local));
        }
        anadir_punto_utf8(salida, punto);
    });
    return salida;
}

}  // namespace tavoki
