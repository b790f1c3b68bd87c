#include <windows.h>

#include "plataforma/minusculas.hpp"
#include "plataforma/windows/utf16.hpp"

namespace tavoki {

// La tabla invariante con reglas lingüísticas: la de Unicode, también fuera del plano básico y
// para İ, ẞ, ǅ, Ω o K (CharLowerBuffW, con las reglas del sistema de archivos, las deja), y
// sin depender del idioma del usuario (en turco, "I" no daría "i"). Es la de C.UTF-8 en Linux.
std::string minusculas(std::string_view utf8) {
    std::wstring ancho = utf16_desde_utf8(utf8);
    if (ancho.empty()) return {};
    constexpr DWORD reglas = LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING;
    int largo = static_cast<int>(ancho.size());
    int necesario = LCMapStringEx(LOCALE_NAME_INVARIANT, reglas, ancho.data(), largo, nullptr, 0,
                                  nullptr, nullptr, 0);
    std::wstring bajas(static_cast<std::size_t>(necesario), L'\0');
    if (necesario > 0 && LCMapStringEx(LOCALE_NAME_INVARIANT, reglas, ancho.data(), largo,
                                       bajas.data(), necesario, nullptr, nullptr, 0) == necesario)
        return utf8_desde_utf16(bajas);
    // Sin la tabla (no debería pasar): al menos las del plano básico.
    CharLowerBuffW(ancho.data(), static_cast<DWORD>(ancho.size()));
    return utf8_desde_utf16(ancho);
}

}  // namespace tavoki
