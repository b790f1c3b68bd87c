/*
 * Opens the diagnostic log and writes one start line to it, with the publisher key reduced to a
 * fingerprint.
 */
#include "lanzador/registro_inicio.hpp"

#include <span>

#include "actualizador/formatos_p256.hpp"
#include "actualizador/hexadecimal.hpp"
#include "actualizador/proxy_entorno.hpp"
#include "lanzador/version_lanzador.hpp"
#include "plataforma/registro_diagnostico.hpp"
#include "plataforma/ruta_registro.hpp"
#include "plataforma/sha256.hpp"
#include "plataforma/version_sistema.hpp"

namespace tavoki {

std::string huella_claves(std::string_view pem) {
    if (pem.empty()) return "none";
    auto claves = leer_claves_publicas(pem);
    // Kept apart from "none": here there was text, but the parser got no keys from it.
    if (!claves) return "unreadable";
    std::string huellas;
    for (const auto& punto : *claves) {
        Sha256 sha;
        sha.anadir(std::span(punto));
        auto resumen = sha.terminar();
        if (!huellas.empty()) huellas += " ";
        // Sixteen hex digits are the first 8 bytes of the digest. If hashing fails, that key shows
        // as "sha256:?" and the others are still listed.
        huellas += "sha256:" + (resumen ? hexadecimal(*resumen).substr(0, 16) : std::string("?"));
    }
    return huellas;
}

void iniciar_registro(std::string_view programa, const AjustesLanzador& ajustes, bool consola) {
    abrir_registro({.archivo = ruta_registro(), .consola = consola});
    // Must come after the open, which decides the answer; without a log, no keys are parsed or
    // hashed.
    if (!registro_activo()) return;
    const auto& http = ajustes.motor.http;
    auto proxy = proxy_entorno();
    registrar_info(std::string(programa) + " " + std::string(version_lanzador()) +
                   " started: server " + http.base + ", publisher key " +
                   huella_claves(http.clave_publicador) + ", channel " + http.canal + ", " +
                   version_sistema() + ", proxy " +
                   (proxy ? proxy->url + " from " + proxy->variable : std::string("none")));
}

}  // namespace tavoki
