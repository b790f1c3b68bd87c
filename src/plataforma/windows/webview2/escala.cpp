// La escala del sistema con las funciones de Windows 10 1703 y posteriores si las hay, y las
// de siempre si no: importarlas sin más impediría que el programa cargara en un Windows
// anterior, sin aviso ni estado 101.
#include "plataforma/windows/webview2/escritorio.hpp"

namespace tavoki {

namespace {

template <typename Funcion>
Funcion buscar_en_user32(const char* nombre) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return nullptr;
    return reinterpret_cast<Funcion>(reinterpret_cast<void*>(GetProcAddress(user32, nombre)));
}

}  // namespace

void fijar_escala_del_sistema() {
    using Fijar = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    static const auto fijar = buscar_en_user32<Fijar>("SetProcessDpiAwarenessContext");
    if (fijar && fijar(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE)) return;
    SetProcessDPIAware();
}

UINT ppp_del_sistema() {
    using Leer = UINT(WINAPI*)();
    static const auto leer = buscar_en_user32<Leer>("GetDpiForSystem");
    if (leer) return leer();
    HDC pantalla = GetDC(nullptr);
    int ppp = pantalla ? GetDeviceCaps(pantalla, LOGPIXELSX) : 0;
    if (pantalla) ReleaseDC(nullptr, pantalla);
    return ppp > 0 ? static_cast<UINT>(ppp) : 96;
}

void ajustar_a_marco(RECT& rectangulo, DWORD estilo, UINT ppp) {
    using Ajustar = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto ajustar = buscar_en_user32<Ajustar>("AdjustWindowRectExForDpi");
    if (ajustar && ajustar(&rectangulo, estilo, FALSE, 0, ppp)) return;
    // El proceso es consciente de la escala del sistema: sus métricas ya son las de `ppp`.
    AdjustWindowRectEx(&rectangulo, estilo, FALSE, 0);
}

}  // namespace tavoki
