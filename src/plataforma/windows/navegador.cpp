// windows.h antes que shellapi.h, que depende de sus definiciones.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <string>

#include "plataforma/navegador.hpp"
#include "plataforma/windows/utf16.hpp"

namespace tavoki {

std::expected<void, std::string> abrir_en_navegador(const std::string& url) {
    std::wstring ancho = utf16_desde_utf8(url);
    HINSTANCE resultado =
        ShellExecuteW(nullptr, L"open", ancho.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // The returned HINSTANCE is really a number, and only values above 32 mean success. A result
    // of 2, for example, becomes "ShellExecuteW failed (code 2)".
    auto codigo = reinterpret_cast<std::intptr_t>(resultado);
    if (codigo > 32) return {};
    return std::unexpected("ShellExecuteW failed (code " + std::to_string(codigo) + ")");
}

}  // namespace tavoki
