#pragma once
// Los manifiestos firmados: con la clave pública del publicador en los ajustes, ningún
// manifiesto se lee sin que su firma (manifest.json.sig, al lado) lo respalde.
#include <optional>
#include <string>
#include <string_view>

#include "actualizador/cliente_http.hpp"

namespace tavoki {

// Pide la firma con el mismo cliente y la comprueba contra los bytes exactos del manifiesto con
// las claves de `clave_pem` (una o más, en PEM). Nada si vale; si no, el mensaje para el jugador.
std::optional<std::string> comprobar_firma(ClienteHttp& cliente, std::string_view manifiesto,
                                           std::string_view clave_pem);

}  // namespace tavoki
