#pragma once
// Abre el registro del usuario y escribe la línea de arranque: versión, host, huella de la clave
// del publicador, canal y sistema. Sin registro, todo sigue igual.
#include <string_view>

#include "lanzador/puente.hpp"

namespace tavoki {

void iniciar_registro(std::string_view programa, const AjustesLanzador& ajustes, bool consola);

// "sha256:0123456789abcdef" por clave pública, o "none": la huella, nunca la clave.
std::string huella_claves(std::string_view pem);

}  // namespace tavoki
