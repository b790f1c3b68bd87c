/*
 * Fills the launcher settings from build-time macros and embedded PEM text, deriving the patch and
 * vote addresses from one host so that they cannot point to different servers.
 */
#include "lanzador/configuracion.hpp"

namespace tavoki {

std::string host_de_fabrica() {
    return TAVOKI_HOST;
}

AjustesLanzador ajustes_de_fabrica() {
    AjustesLanzador ajustes;
    ajustes.motor.http.base = "https://" + host_de_fabrica() + "/patch";
    ajustes.motor.http.raices_pem = std::string(incrustado::raices);
    ajustes.motor.http.clave_publicador = std::string(incrustado::clave_publicador);
    ajustes.motor.http.canal = TAVOKI_CHANNEL;
    ajustes.motor.http.secuencia_minima = TAVOKI_MIN_SEQUENCE;
    ajustes.url_voto = "https://" + host_de_fabrica() + "/vote";
    return ajustes;
}

}  // namespace tavoki
