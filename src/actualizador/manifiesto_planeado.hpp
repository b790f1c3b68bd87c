#pragma once
// Lo que la comprobación leyó del manifiesto del que sale su plan, por carpeta: con ello la
// actualización que sigue puede preguntar al servidor si aún sirve ese mismo manifiesto.
#include <optional>
#include <string>
#include <string_view>

#include "actualizador/cliente_http.hpp"
#include "actualizador/version_aceptada.hpp"

namespace tavoki {

struct ManifiestoPlaneado {
    Validadores validadores;  // los de su respuesta, si el servidor los dio
    std::string digest;       // SHA-256 de sus bytes, en hexadecimal
    // Con clave de publicador: su versión firmada (el digest, el mismo).
    std::optional<VersionAceptada> version;
};

// SHA-256 de los bytes de un manifiesto, en hexadecimal; vacío si el sistema no tiene SHA-256.
std::string digest_manifiesto(std::string_view cuerpo);

// El último leído para `dir`, en lugar del anterior.
void recordar_manifiesto_planeado(const std::string& dir, ManifiestoPlaneado manifiesto);

// Nada si ninguna comprobación de este proceso leyó uno para `dir`.
std::optional<ManifiestoPlaneado> manifiesto_planeado(const std::string& dir);

}  // namespace tavoki
