#pragma once
// Ajustes fijados en la compilación (TAVOKI_HOST, TAVOKI_ROOTS, TAVOKI_PATCH_KEY, TAVOKI_CHANNEL,
// TAVOKI_MIN_SEQUENCE); nada se lee
// al arrancar.
#include <string>
#include <string_view>

#include "lanzador/puente.hpp"

namespace tavoki {

namespace incrustado {
extern const std::string_view raices;            // PEM de las autoridades de confianza
extern const std::string_view clave_publicador;  // PEM, o vacía: manifiestos sin firma
}  // namespace incrustado

std::string host_de_fabrica();
AjustesLanzador ajustes_de_fabrica();  // base "https://{host}/patch", voto "https://{host}/vote"

}  // namespace tavoki
