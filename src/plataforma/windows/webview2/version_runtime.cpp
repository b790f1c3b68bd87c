/*
 * Logs which WebView2 runtime is installed by looking up the query function in the loader at run
 * time, so a loader without it costs one log line.
 */
#include "plataforma/windows/webview2/version_runtime.hpp"

#include <objbase.h>

#include "plataforma/registro_diagnostico.hpp"
#include "plataforma/windows/utf16.hpp"
#include "plataforma/windows/webview2/escritorio.hpp"

namespace tavoki {

void registrar_version_runtime(HMODULE cargador) {
    if (!registro_activo()) return;
    using LeerVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
    auto leer = reinterpret_cast<LeerVersion>(reinterpret_cast<void*>(
        GetProcAddress(cargador, "GetAvailableCoreWebView2BrowserVersionString")));
    if (!leer) return registrar_info("WebView2 runtime version: the loader cannot tell it");
    LPWSTR version = nullptr;
    // A null folder asks for the installed runtime.
    HRESULT resultado = leer(nullptr, &version);
    if (SUCCEEDED(resultado) && version)
        registrar_info("WebView2 runtime " + utf8_desde_utf16(version));
    else
        registrar_info("WebView2 runtime version: none found (" + codigo_hresult(resultado) + ")");
    // Runs on both outcomes: the string belongs to the caller, and CoTaskMemFree accepts null.
    CoTaskMemFree(version);
}

}  // namespace tavoki
