#pragma once
// Respuestas del contenido incrustado, iguales en cualquier shell: tipo MIME, política y 404.
#include <string>
#include <string_view>

#include "plataforma/ventana.hpp"

namespace tavoki {

struct RespuestaContenido {
    int codigo;        // 200 o 404
    std::string tipo;  // "text/html; charset=utf-8"...
    std::string_view cuerpo;
};

// `ruta` es la de la URL ("/main.js"); una ruta vacía es "/" y no existe.
RespuestaContenido responder_contenido(const ConfiguracionVentana& configuracion,
                                       std::string_view ruta);

std::string tipo_mime(std::string_view ruta);

}  // namespace tavoki
