// El fallo de arranque también en una caja de mensaje: el error estándar de un programa
// gráfico no lo ve nadie.
#include <windows.h>

#include "plataforma/ventana.hpp"
#include "plataforma/windows/utf16.hpp"

namespace tavoki {

void avisar_fallo_de_arranque(const std::string& descripcion) {
    // La descripción empieza en minúscula, como las del resto del lanzador.
    std::string causa = descripcion;
    if (!causa.empty() && causa[0] >= 'a' && causa[0] <= 'z') causa[0] = causa[0] - 'a' + 'A';
    std::string texto =
        "Tavo KI could not start.\n\n" + causa + "." +
        "\n\nThe launcher needs the Microsoft Edge WebView2 Runtime, which Windows 11 and most "
        "Windows 10 computers already have (otherwise it can be installed from "
        "https://developer.microsoft.com/microsoft-edge/webview2/), and the file "
        "WebView2Loader.dll beside TavoKI-Launcher.exe (reinstall the launcher if it is "
        "missing).";
    std::wstring ancho = utf16_desde_utf8(texto);
    MessageBoxW(nullptr, ancho.c_str(), L"Tavo KI", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace tavoki
