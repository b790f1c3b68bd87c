#pragma once
// Ajustes fijados en la compilación (TAVOKI_HOST, TAVOKI_ROOTS); nada se lee al arrancar.
#include <string>
#include <string_view>

#include "lanzador/puente.hpp"

namespace tavoki {

namespace incrustado {
extern const std::string_view raices;  // PEM de las autoridades de confianza
}

std::string host_de_fabrica();
AjustesLanzador ajustes_de_fabrica();  // base "https://{host}/patch", voto "https://{host}/vote"

}  // namespace tavoki
