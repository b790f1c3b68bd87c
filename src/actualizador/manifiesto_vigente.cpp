#include "actualizador/manifiesto_vigente.hpp"

#include <utility>

#include "actualizador/firma_manifiesto.hpp"
#include "actualizador/lector_manifiesto.hpp"
#include "actualizador/version_manifiesto.hpp"

namespace tavoki {

ManifiestoVigente::ManifiestoVigente(ClienteHttp& cliente,
                                     std::optional<ManifiestoPlaneado> planeado,
                                     std::string clave_pem)
    : cliente_(cliente), planeado_(std::move(planeado)), clave_pem_(std::move(clave_pem)) {}

bool ManifiestoVigente::cambiado() {
    std::unique_lock guarda(cerrojo_);
    if (cambiado_ || !planeado_) return cambiado_;
    if (en_curso_) {
        // Otro archivo ya preguntó: su respuesta vale para este también.
        auto vistas = respuestas_;
        respondida_.wait(guarda, [&] { return respuestas_ != vistas; });
        return cambiado_;
    }
    en_curso_ = true;
    guarda.unlock();
    bool otro = false;
    try {
        otro = preguntar();
    } catch (...) {
        // Sin respuesta, la escalera sigue como siempre.
    }
    guarda.lock();
    en_curso_ = false;
    ++respuestas_;
    cambiado_ = cambiado_ || otro;
    respondida_.notify_all();
    return cambiado_;
}

bool ManifiestoVigente::preguntar() {
    auto respuesta = pedir_manifiesto_si_cambio(cliente_, planeado_->validadores);
    if (!respuesta || respuesta->codigo == 304) return false;
    auto digest = digest_manifiesto(respuesta->cuerpo);
    if (digest.empty() || digest == planeado_->digest) return false;
    // Una página de error no es otro parche: sólo cuenta un manifiesto legible.
    auto leido = leer_manifiesto(respuesta->cuerpo);
    if (!leido) return false;
    if (clave_pem_.empty()) return true;
    // Con clave, un servidor no puede acabar actualizaciones con un manifiesto falso, ni con uno
    // viejo bien firmado: ha de verificar y ser posterior al del plan.
    if (comprobar_firma(cliente_, respuesta->cuerpo, clave_pem_)) return false;
    if (!planeado_->version) return false;
    const auto& antes = *planeado_->version;
    return !juzgar_version(leido->version, digest, antes, antes.channel, antes.sequence, 0);
}

}  // namespace tavoki
