/*
 * Turns an error code into readable text followed by its number. System-category codes are looked
 * up with FormatMessageW, the rest use their own category's message.
 */
#include <windows.h>

#include "plataforma/error_sistema.hpp"
#include "plataforma/windows/utf16.hpp"

namespace tavoki {

namespace {

// La descripción del sistema para un código de Win32, sin el salto de línea final.
std::string mensaje_sistema(DWORD codigo) {
    wchar_t* texto = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address
    // through the cast pointer, so LocalFree must release it. IGNORE_INSERTS leaves marks such as
    // %1 untouched, as no arguments are supplied.
    DWORD largo = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    if (largo == 0 || !texto) return "Unknown error";
    while (largo > 0 &&
           (texto[largo - 1] == L'\n' || texto[largo - 1] == L'\r' || texto[largo - 1] == L' ')) {
        --largo;
    }
    std::string resultado = utf8_desde_utf16(std::wstring_view(texto, largo));
    LocalFree(texto);
    return resultado;
}

}  // namespace

std::string texto_error_so(const std::error_code& error) {
    std::string descripcion = error.category() == std::system_category()
                                  ? mensaje_sistema(static_cast<DWORD>(error.value()))
                                  : error.message();
    // On an English system, code 5 gives "Access is denied. (os error 5)".
    return descripcion + " (os error " + std::to_string(error.value()) + ")";
}

}  // namespace tavoki
