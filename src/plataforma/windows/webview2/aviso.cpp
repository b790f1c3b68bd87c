// El fallo de arranque también en una caja de mensaje: el error estándar de un programa
// gráfico no lo ve nadie.
#include <windows.h>

#include "plataforma/navegador.hpp"
#include "plataforma/ventana.hpp"
#include "plataforma/windows/utf16.hpp"
#include "plataforma/windows/webview2/escritorio.hpp"

namespace tavoki {

void avisar_fallo_de_arranque(const FalloArranque& fallo) {
    // La descripción empieza en minúscula, como las del resto del lanzador.
    std::string causa = fallo.descripcion;
    if (!causa.empty() && causa[0] >= 'a' && causa[0] <= 'z') causa[0] = causa[0] - 'a' + 'A';
    std::string texto =
        "Tavo KI could not start.\n\n" + causa + "." +
        "\n\nThe launcher needs the Microsoft Edge WebView2 Runtime, which Windows 11 and most "
        "Windows 10 computers already have (otherwise it can be installed from " +
        std::string(pagina_runtime) +
        "), and the file WebView2Loader.dll beside TavoKI-Launcher.exe (reinstall the launcher if "
        "it is missing).";
    UINT botones = MB_OK;
    if (!fallo.descarga.empty()) {
        texto += "\n\nOpen the download page now?";
        botones = MB_YESNO;
    }
    std::wstring ancho = utf16_desde_utf8(texto);
    int respuesta =
        MessageBoxW(nullptr, ancho.c_str(), L"Tavo KI", botones | MB_ICONERROR | MB_SETFOREGROUND);
    // Con el navegador del sistema y sólo si el jugador lo pide; si no se abre, la dirección
    // sigue en el texto.
    if (respuesta == IDYES) (void)abrir_en_navegador(fallo.descarga);
}

}  // namespace tavoki
