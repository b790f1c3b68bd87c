#pragma once
// El motor web que la ventana del lanzador necesita y que no viene con él, para `doctor`.
// Windows: el runtime de WebView2, instalado aparte. Linux: WebKitGTK llega con el paquete,
// nada que comprobar.
#include <optional>
#include <string>

namespace tavoki {

struct RuntimeWeb {
    std::string nombre;                  // como lo conoce el jugador
    std::optional<std::string> version;  // nada: no está instalado
    std::string pagina;                  // de dónde se instala
};

// Nada donde no hay runtime aparte que comprobar.
std::optional<RuntimeWeb> runtime_web();

}  // namespace tavoki
