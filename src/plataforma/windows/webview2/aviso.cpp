// El fallo de arranque, y el fin inesperado de la vista, también en una caja de mensaje: el
// error estándar de un programa gráfico no lo ve nadie.
#include <windows.h>

#include "plataforma/navegador.hpp"
#include "plataforma/ventana.hpp"
#include "plataforma/windows/utf16.hpp"
#include "plataforma/windows/webview2/escritorio.hpp"

namespace tavoki {

namespace {

// La descripción empieza en minúscula, como las del resto del lanzador.
std::string como_frase(std::string causa) {
    if (!causa.empty() && causa[0] >= 'a' && causa[0] <= 'z') causa[0] = causa[0] - 'a' + 'A';
    return causa + ".";
}

int mostrar(const std::string& texto, UINT botones) {
    std::wstring ancho = utf16_desde_utf8(texto);
    return MessageBoxW(nullptr, ancho.c_str(), L"Tavo KI",
                       botones | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace

void avisar_fallo_de_arranque(const FalloArranque& fallo) {
    std::string texto =
        "Tavo KI could not start.\n\n" + como_frase(fallo.descripcion) +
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
    // Con el navegador del sistema y sólo si el jugador lo pide; si no se abre, la dirección
    // sigue en el texto.
    if (mostrar(texto, botones) == IDYES) (void)abrir_en_navegador(fallo.descarga);
}

void avisar_fin_inesperado(const std::string& descripcion) {
    mostrar("Tavo KI stopped unexpectedly.\n\n" + como_frase(descripcion) +
                "\n\nStart the launcher again. If this keeps happening, reinstall the Microsoft "
                "Edge WebView2 Runtime from " +
                std::string(pagina_runtime) + ".",
            MB_OK);
}

}  // namespace tavoki
