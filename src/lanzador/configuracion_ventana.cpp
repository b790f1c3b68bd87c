/*
 * Builds the window's fixed configuration around the page content, script hash and icon that the
 * caller supplies.
 */
#include "lanzador/configuracion_ventana.hpp"

#include <string>

namespace tavoki {

ConfiguracionVentana configuracion_lanzador(std::vector<ArchivoContenido> contenido,
                                            std::string_view hash_script,
                                            std::string_view icono_png) {
    ConfiguracionVentana configuracion;
    configuracion.producto = "TavoKI";
    configuracion.titulo = "Tavo KI";
    configuracion.ancho = 880;
    configuracion.alto = 560;
    configuracion.pagina = "/index.html";
    configuracion.contenido = std::move(contenido);
    // A hash source only counts inside single quotes, which are added here, so hash_script must
    // come without them.
    configuracion.politica =
        "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
        "script-src 'self' '" +
        std::string(hash_script) + "'";
    configuracion.icono_png = icono_png;
    return configuracion;
}

}  // namespace tavoki
