/*
 * Answers page requests from the embedded files: an exact path match gives 200, anything else a
 * plain-text 404.
 */
#include "plataforma/contenido.hpp"

namespace tavoki {

namespace {

constexpr std::string_view no_encontrado = "Not found";

}  // namespace

std::string tipo_mime(std::string_view ruta) {
    // Suffixes are case-sensitive: "/a.PNG" falls through to application/octet-stream.
    if (ruta.ends_with(".html")) return "text/html; charset=utf-8";
    if (ruta.ends_with(".css")) return "text/css; charset=utf-8";
    if (ruta.ends_with(".js")) return "text/javascript; charset=utf-8";
    if (ruta.ends_with(".png")) return "image/png";
    if (ruta.ends_with(".json")) return "application/json";
    return "application/octet-stream";
}

RespuestaContenido responder_contenido(const ConfiguracionVentana& configuracion,
                                       std::string_view ruta) {
    for (const auto& archivo : configuracion.contenido) {
        // The body is a view, so the embedded bytes must outlive the response.
        if (archivo.ruta == ruta) return {200, tipo_mime(ruta), archivo.bytes};
    }
    return {404, "text/plain; charset=utf-8", no_encontrado};
}

}  // namespace tavoki
