#pragma once
// Texto UTF-8 y las cadenas anchas (UTF-16) de Windows. Con reglas propias en vez de las de
// MultiByteToWideChar: lo inválido pasa a U+FFFD igual que en Linux.
#include <string>
#include <string_view>

namespace tavoki {

// Lo que no es UTF-8 válido pasa a U+FFFD.
std::wstring utf16_desde_utf8(std::string_view utf8);

// Los nombres de Windows pueden llevar sustitutos sueltos: pasan a U+FFFD.
std::string utf8_desde_utf16(std::wstring_view utf16);
void anadir_utf8_desde_utf16(std::string& salida, std::wstring_view utf16);

}  // namespace tavoki
