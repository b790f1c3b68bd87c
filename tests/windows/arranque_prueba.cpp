// Arranca como src/lanzador/main.cpp, pero sólo con el shell y sin el motor: lo usan las
// pruebas con wine mientras TavoKI-Launcher.exe no se construye para Windows.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "plataforma/ventana.hpp"

namespace tavoki::web {
// A const at namespace scope has internal linkage by default, so extern is what lets these names
// refer to definitions in another translation unit.
extern const std::string_view index_html, styles_css, main_js, logo_png, icono_ventana;
extern const std::string_view hash_main_js;
}  // namespace tavoki::web

int main() {
    using namespace tavoki;
    ConfiguracionVentana configuracion;
    configuracion.producto = "TavoKI";
    configuracion.titulo = "Tavo KI";
    configuracion.ancho = 880;
    configuracion.alto = 560;
    configuracion.pagina = "/index.html";
    configuracion.contenido = {{"/index.html", web::index_html},
                               {"/styles.css", web::styles_css},
                               {"/main.js", web::main_js},
                               {"/logo.png", web::logo_png}};
    // The literals leave a single quote open around the hash, so hash_main_js has to hold the bare
    // source expression without quotes of its own.
    configuracion.politica =
        "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
        "script-src 'self' '" +
        std::string(web::hash_main_js) + "'";
    configuracion.icono_png = web::icono_ventana;
    // Answers every command with an error naming it: a command "x" gets "Command x not found".
    // configuracion is moved from here and must not be read afterwards.
    auto escritorio = construir_escritorio(std::move(configuracion), [](Llamada llamada) {
        llamada.responder(std::unexpected("Command " + llamada.comando + " not found"));
    });
    if (!escritorio) {
        std::cerr << "error al arrancar el launcher: " << escritorio.error() << std::endl;
        avisar_fallo_de_arranque(escritorio.error());
        return 101;
    }
    int codigo = ejecutar(**escritorio);
    // _Exit runs no static destructors or atexit handlers and need not flush stdio, so buffered
    // output has to be written out first.
    std::fflush(nullptr);
    std::_Exit(codigo);
}
