/*
 * Converts between UTF-8, system paths and lower case, changing whatever is not valid to U+FFFD on
 * the way. leer_punto decodes one step and is the base of the rest: por_cada_punto hands its
 * points to a function, and anadir_utf8_reparado uses its lengths to copy bytes. On Windows paths
 * go through UTF-16; elsewhere their bytes are used directly, and lower case relies on a locale
 * created once.
 */
#include "actualizador/texto.hpp"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#include <wctype.h>
#endif

namespace tavoki {

namespace {

constexpr std::string_view reemplazo = "\xEF\xBF\xBD";  // U+FFFD

// Un paso de lectura: el punto de código y cuántos bytes ocupa, o, si no es válido, cuántos
// bytes forman el mayor principio válido de una secuencia (al menos uno), que se cambian por
// un único U+FFFD como hace la práctica recomendada de Unicode.
struct Paso {
    // The default values are themselves an answer: one invalid byte, to be skipped alone.
    char32_t punto = 0;
    std::size_t largo = 1;
    bool valido = false;
};

// Needs i inside the text. E2 82 AC gives 2 from the first byte, then 0x82, then 0x20AC, as each
// following byte adds six bits.
Paso leer_punto(std::string_view bytes, std::size_t i) {
    auto byte = [&](std::size_t j) { return static_cast<unsigned char>(bytes[j]); };
    unsigned char primero = byte(i);
    if (primero < 0x80) return {primero, 1, true};
    std::size_t largo;
    char32_t punto;
    unsigned char minimo = 0x80, maximo = 0xBF;  // rango del segundo byte
    // C0 and C1 are left out because they could only encode ASCII in two bytes.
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
        // Reached by a loose continuation byte (80 to BF), by C0 and C1, and by F5 to FF.
        return {};
    }
    for (std::size_t k = 1; k < largo; ++k) {
        // Text cut short: E2 82 at the end gives k = 2, so both bytes become a single U+FFFD.
        if (i + k >= bytes.size()) return {0, k, false};
        unsigned char siguiente = byte(i + k);
        unsigned char bajo = k == 1 ? minimo : 0x80, alto = k == 1 ? maximo : 0xBF;
        // The byte that does not fit is left out of the count, as it may start the next character.
        // ED A0 80 therefore gives three U+FFFD, one per byte.
        if (siguiente < bajo || siguiente > alto) return {0, k, false};
        punto = (punto << 6) | (siguiente & 0x3F);
    }
    return {punto, largo, true};
}

// The inverse of leer_punto. It does not check the point, so callers must have replaced loose
// surrogates beforehand.
void escribir_punto(std::string& salida, char32_t punto) {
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

// Recorre el texto punto a punto; lo inválido llega como U+FFFD.
template <class Funcion>
void por_cada_punto(std::string_view bytes, Funcion&& funcion) {
    for (std::size_t i = 0; i < bytes.size();) {
        Paso paso = leer_punto(bytes, i);
        funcion(paso.valido ? paso.punto : U'\uFFFD');
        // Moves on by at least one byte even on invalid input, which is what makes the loop end.
        i += paso.largo;
    }
}

#ifdef _WIN32
std::wstring utf16_desde_utf8(std::string_view utf8) {
    std::wstring salida;
    por_cada_punto(utf8, [&](char32_t punto) {
        if (punto < 0x10000) {
            salida += static_cast<wchar_t>(punto);
        } else {
            // U+1F600 leaves 0xF600: its upper ten bits give D83D and its lower ten DE00.
            punto -= 0x10000;
            salida += static_cast<wchar_t>(0xD800 + (punto >> 10));
            salida += static_cast<wchar_t>(0xDC00 + (punto & 0x3FF));
        }
    });
    return salida;
}

// Los nombres de Windows pueden llevar sustitutos sueltos: pasan a U+FFFD.
std::string utf8_desde_utf16(std::wstring_view utf16) {
    std::string salida;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t unidad = static_cast<char16_t>(utf16[i]);
        if (unidad >= 0xD800 && unidad <= 0xDBFF && i + 1 < utf16.size() &&
            utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            // The increment consumes the low half, so the loop does not meet it again as a loose
            // one.
            char32_t baja = static_cast<char16_t>(utf16[++i]);
            escribir_punto(salida, 0x10000 + ((unidad - 0xD800) << 10) + (baja - 0xDC00));
        } else if (unidad >= 0xD800 && unidad <= 0xDFFF) {
            salida += reemplazo;
        } else {
            escribir_punto(salida, unidad);
        }
    }
    return salida;
}
#else
// La tabla de mayúsculas y minúsculas de Unicode, sin depender del entorno del proceso.
locale_t locale_utf8() {
    // Created on the first call and kept for the whole process. It is null if neither locale
    // exists, and minusculas then changes just A to Z.
    static const locale_t local = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t{});
        return l;
    }();
    return local;
}
#endif

}  // namespace

void anadir_utf8_reparado(std::string& salida, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        Paso paso = leer_punto(bytes, i);
        // Valid sequences are copied byte for byte, without decoding and encoding them again.
        salida += paso.valido ? bytes.substr(i, paso.largo) : reemplazo;
        i += paso.largo;
    }
}

std::string utf8_reparado(std::string_view bytes) {
    std::string salida;
    // A first estimate: an invalid byte grows to the three of U+FFFD, and the string then enlarges
    // itself.
    salida.reserve(bytes.size());
    anadir_utf8_reparado(salida, bytes);
    return salida;
}

std::string minusculas(std::string_view utf8) {
#ifdef _WIN32
    std::wstring ancho = utf16_desde_utf8(utf8);
    if (!ancho.empty()) CharLowerBuffW(ancho.data(), static_cast<DWORD>(ancho.size()));
    return utf8_desde_utf16(ancho);
#else
    locale_t local = locale_utf8();
    std::string salida;
    salida.reserve(utf8.size());
    por_cada_punto(utf8, [&](char32_t punto) {
        // ASCII is changed by hand, so it gives the same result under either locale or none.
        if (punto < 0x80 || !local) {
            if (punto >= 'A' && punto <= 'Z') punto += 'a' - 'A';
        } else {
            punto = static_cast<char32_t>(towlower_l(static_cast<wint_t>(punto), local));
        }
        escribir_punto(salida, punto);
    });
    return salida;
#endif
}

std::filesystem::path ruta_desde_texto(std::string_view utf8) {
#ifdef _WIN32
    return std::filesystem::path(utf16_desde_utf8(utf8));
#else
    return std::filesystem::path(std::string(utf8));
#endif
}

std::string texto_desde_ruta(const std::filesystem::path& ruta) {
#ifdef _WIN32
    return utf8_desde_utf16(ruta.native());
#else
    // Unlike the opposite direction, which keeps the bytes, this one repairs them: a name with
    // invalid bytes does not lead back to the same path.
    return utf8_reparado(ruta.native());
#endif
}

}  // namespace tavoki
