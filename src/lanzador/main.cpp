// TavoKI-Launcher: monta la aplicación de escritorio con su único manejador de comandos y
// ejecuta el bucle de eventos hasta que la ventana se cierra o el juego arranca.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "lanzador/archivos_propios.hpp"
#include "lanzador/configuracion.hpp"
#include "lanzador/configuracion_ventana.hpp"
#include "lanzador/puente.hpp"
#include "lanzador/registro_inicio.hpp"
#include "plataforma/registro_diagnostico.hpp"
#include "plataforma/ventana.hpp"
#include "plataforma/volcado_fallo.hpp"

namespace tavoki::web {
extern const std::string_view index_html, styles_css, main_js, logo_png, icono_ventana;
extern const std::string_view hash_main_js;  // "sha256-<base64>" de main.js
}  // namespace tavoki::web

#ifdef TAVOKI_MARCA
// Sólo en una compilación de prueba: otros bytes para el mismo programa.
[[gnu::used]] const char marca_compilacion[] = "tavoki-marca:" TAVOKI_MARCA;
#endif

namespace {

using namespace tavoki;

ConfiguracionVentana configuracion_ventana() {
    return configuracion_lanzador({{"/index.html", web::index_html},
                                   {"/styles.css", web::styles_css},
                                   {"/main.js", web::main_js},
                                   {"/logo.png", web::logo_png}},
                                  web::hash_main_js, web::icono_ventana);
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
    auto ajustes = ajustes_de_fabrica();
    iniciar_registro("TavoKI-Launcher", ajustes, false);
    preparar_volcado_fallo();
    // El abridor de URL es parte del asa de la aplicación: no hay nada que registrar.
    limpiar_apartados_propios(ajustes.motor.http);
    auto escritorio =
        construir_escritorio(configuracion_ventana(), manejador_de(std::move(ajustes)));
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
    cerrar_registro();
    std::fflush(nullptr);
    std::_Exit(codigo);
}
