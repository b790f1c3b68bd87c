// TavoKI-Launcher: monta la aplicación de escritorio con su único manejador de comandos y
// ejecuta el bucle de eventos hasta que la ventana se cierra o el juego arranca.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "lanzador/configuracion.hpp"
#include "lanzador/puente.hpp"
#include "lanzador/registro_inicio.hpp"
#include "plataforma/registro_diagnostico.hpp"
#include "plataforma/ventana.hpp"
#include "plataforma/volcado_fallo.hpp"

namespace tavoki::web {
extern const std::string_view index_html, styles_css, main_js, logo_png, icono_ventana;
extern const std::string_view hash_main_js;  // "sha256-<base64>" de main.js
}  // namespace tavoki::web

namespace {

using namespace tavoki;

ConfiguracionVentana configuracion_ventana() {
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
    configuracion.politica =
        "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
        "script-src 'self' '" +
        std::string(web::hash_main_js) + "'";
    configuracion.icono_png = web::icono_ventana;
    return configuracion;
}

// Cada llamada de la página pasa por el despachador; un nombre que no conoce se rechaza aquí.
ManejadorComandos manejador_de(AjustesLanzador ajustes) {
    return [ajustes = std::move(ajustes)](Llamada llamada) {
        auto responder = llamada.responder;
        auto comando = llamada.comando;
        if (!despachar(std::move(llamada), ajustes)) {
            responder(std::unexpected(comando_desconocido(comando)));
        }
    };
}

}  // namespace

int main() {
    iniciar_registro("TavoKI-Launcher", ajustes_de_fabrica(), false);
    preparar_volcado_fallo();
    // El abridor de URL es parte del asa de la aplicación: no hay nada que registrar.
    auto escritorio =
        construir_escritorio(configuracion_ventana(), manejador_de(ajustes_de_fabrica()));
    if (!escritorio) {
        registrar_error("start-up failed: " + escritorio.error().descripcion);
        std::cerr << "error al arrancar el launcher: " << escritorio.error().descripcion
                  << std::endl;
        avisar_fallo_de_arranque(escritorio.error());
        return error_de_arranque;
    }
    int codigo = ejecutar(**escritorio);
    registrar_info("exit status " + std::to_string(codigo));
    // Las llamadas aún en marcha se abandonan: sus hilos no deben ver el cierre de estáticos.
    std::fflush(nullptr);
    std::_Exit(codigo);
}
