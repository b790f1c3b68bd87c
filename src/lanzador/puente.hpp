#pragma once
// El único despachador de comandos de la página: nombre exacto, argumentos decodificados,
// respuesta JSON o cadena de error.
#include <string>

#include "actualizador/ajustes.hpp"
#include "plataforma/llamada.hpp"

namespace tavoki {

// Lo que los comandos toman de la compilación: el motor y la página de votos.
struct AjustesLanzador {
    AjustesMotor motor;
    std::string url_voto;
};

inline constexpr const char* evento_progreso = "progreso";

// true si conoce el comando (la llamada está o estará respondida); false si no, y entonces
// quien llama responde con comando_desconocido().
bool despachar(Llamada llamada, const AjustesLanzador& ajustes);

std::string comando_desconocido(const std::string& comando);  // "Command {} not found"

}  // namespace tavoki
