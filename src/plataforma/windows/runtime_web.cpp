#include "plataforma/runtime_web.hpp"

#include <windows.h>

#include "plataforma/windows/utf16.hpp"
#include "plataforma/windows/webview2/pagina_runtime.hpp"

namespace tavoki {

namespace {

constexpr const wchar_t* cliente_runtime =
    L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::optional<std::string> valor_pv(HKEY raiz, const wchar_t* prefijo) {
    std::wstring clave = std::wstring(prefijo) + cliente_runtime;
    wchar_t valor[128];
    DWORD largo = sizeof valor;
    if (RegGetValueW(raiz, clave.c_str(), L"pv", RRF_RT_REG_SZ, nullptr, valor, &largo) !=
        ERROR_SUCCESS)
        return std::nullopt;
    std::string version = utf8_desde_utf16(valor);
    if (version.empty() || version == "0.0.0.0") return std::nullopt;
    return version;
}

}  // namespace

// Donde lo deja el instalador de Microsoft y donde lo busca el nuestro: para la máquina (en la
// vista de 32 bits, o en la de 64) o para el usuario.
std::optional<RuntimeWeb> runtime_web() {
    auto version = valor_pv(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\");
    if (!version) version = valor_pv(HKEY_LOCAL_MACHINE, L"SOFTWARE\\");
    if (!version) version = valor_pv(HKEY_CURRENT_USER, L"Software\\");
    return RuntimeWeb{"Microsoft Edge WebView2 Runtime", version, std::string(pagina_runtime)};
}

}  // namespace tavoki
