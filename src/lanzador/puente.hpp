#pragma once
// El único despachador de comandos de la página: nombre exacto, argumentos decodificados,
// respuesta JSON o cadena de error.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "actualizador/ajustes.hpp"
#include "plataforma/aplicacion.hpp"

namespace tavoki {

// Respuesta de un comando: texto JSON del resultado, o la cadena de error.
using Respuesta = std::expected<std::string, std::string>;

struct Llamada {
    std::string comando;
    nlohmann::json argumentos;                   // un objeto JSON
    std::function<void(Respuesta)> responder;    // una sola vez, desde cualquier hilo
    std::shared_ptr<Aplicacion> aplicacion;
};

struct Entorno {
    AjustesMotor motor;
    std::string url_voto;
};

inline constexpr const char* evento_progreso = "progreso";

// true si conoce el comando (la llamada está o estará respondida); false si no, y entonces
// quien llama responde con comando_desconocido().
bool despachar(Llamada llamada, const Entorno& entorno);

std::string comando_desconocido(const std::string& comando);  // "Command {} not found"

}  // namespace tavoki
