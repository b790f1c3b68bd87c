#include <windows.h>

#include "plataforma/minusculas.hpp"
#include "plataforma/windows/utf16.hpp"

namespace tavoki {

std::string minusculas(std::string_view utf8) {
    std::wstring ancho = utf16_desde_utf8(utf8);
    if (!ancho.empty()) CharLowerBuffW(ancho.data(), static_cast<DWORD>(ancho.size()));
    return utf8_desde_utf16(ancho);
}

}  // namespace tavoki
