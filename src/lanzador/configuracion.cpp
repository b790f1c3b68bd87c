#include "lanzador/configuracion.hpp"

namespace tavoki {

std::string host_de_fabrica() { return TAVOKI_HOST; }

Entorno entorno_de_fabrica() {
    Entorno entorno;
    entorno.motor.http.base = "https://" + host_de_fabrica() + "/patch";
    entorno.motor.http.raices_pem = std::string(incrustado::raices);
    entorno.url_voto = "https://" + host_de_fabrica() + "/vote";
    return entorno;
}

}  // namespace tavoki
