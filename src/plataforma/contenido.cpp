#include "plataforma/contenido.hpp"

namespace tavoki {

namespace {

constexpr std::string_view no_encontrado = "Not found";

bool termina_en(std::string_view texto, std::string_view final) {
    return texto.size() >= final.size() && texto.substr(texto.size() - final.size()) == final;
}

}  // namespace

std::string tipo_mime(std::string_view ruta) {
    if (termina_en(ruta, ".html")) return "text/html; charset=utf-8";
    if (termina_en(ruta, ".css")) return "text/css; charset=utf-8";
    if (termina_en(ruta, ".js")) return "text/javascript; charset=utf-8";
    if (termina_en(ruta, ".png")) return "image/png";
    if (termina_en(ruta, ".json")) return "application/json";
    return "application/octet-stream";
}

RespuestaContenido responder_contenido(const ConfiguracionVentana& configuracion,
                                       std::string_view ruta) {
    for (const auto& archivo : configuracion.contenido) {
        if (archivo.ruta == ruta) return {200, tipo_mime(ruta), archivo.bytes};
    }
    return {404, "text/plain; charset=utf-8", no_encontrado};
}

}  // namespace tavoki
