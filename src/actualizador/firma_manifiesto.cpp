#include "actualizador/firma_manifiesto.hpp"

#include "actualizador/formatos_p256.hpp"

namespace tavoki {

std::optional<FalloFirma> comprobar_firma(ClienteHttp& cliente, std::string_view manifiesto,
                                          std::string_view clave_pem) {
    auto no_firmado = [](const std::string& motivo, bool desparejada = false) {
        return FalloFirma{desparejada,
                          "The patch is not signed by the game's publisher: " + motivo};
    };
    auto claves = leer_claves_publicas(clave_pem);
    if (!claves) return no_firmado("the publisher's key is not readable (" + claves.error() + ")");
    auto respuesta = pedir_firma(cliente);
    if (!respuesta) return no_firmado(respuesta.error().texto);
    // A diferencia del manifiesto, una firma sólo vale si llega con 200: una página de error
    // nunca es una firma.
    if (respuesta->codigo != 200)
        return no_firmado("no signature at " + url_firma(cliente) + " (HTTP " +
                          std::to_string(respuesta->codigo) + ")");
    auto firma = leer_firma(respuesta->cuerpo);
    if (!firma) return no_firmado("the signature at " + url_firma(cliente) + " is not readable");
    // Mientras se cambia de clave, el lanzador lleva la vieja y la nueva: vale cualquiera.
    for (const auto& clave : *claves)
        if (verificar_p256(clave, manifiesto, *firma)) return std::nullopt;
    return no_firmado("the signature does not match this manifest", true);
}

}  // namespace tavoki
