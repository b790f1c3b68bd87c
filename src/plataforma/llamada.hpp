#pragma once
// Una llamada de la página a un comando nativo, tal como la entrega el shell.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "plataforma/aplicacion.hpp"

namespace tavoki {

// Respuesta de un comando: texto JSON del resultado, o la cadena de error.
using Respuesta = std::expected<std::string, std::string>;

struct Llamada {
    std::string comando;                       // con su largo entero: un NUL dentro también cuenta
    std::string argumentos_json;               // el texto del objeto de argumentos, tal como llegó
    std::function<void(Respuesta)> responder;  // una sola vez, desde cualquier hilo
    std::shared_ptr<Aplicacion> aplicacion;
};

// Recibe cada llamada de la página y la responde una vez, en el acto o luego desde otro
// hilo.
using ManejadorComandos = std::function<void(Llamada)>;

}  // namespace tavoki
