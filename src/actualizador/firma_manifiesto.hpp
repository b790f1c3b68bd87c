#pragma once
// Los manifiestos firmados: con la clave pública del publicador en los ajustes, ningún
// manifiesto se lee sin que su firma (manifest.json.sig, al lado) lo respalde.
#include <optional>
#include <string>
#include <string_view>

#include "actualizador/cliente_http.hpp"

namespace tavoki {

struct FalloFirma {
    // La firma se leyó pero es de otros bytes: mientras el operador sube la firma y el
    // manifiesto nuevos, o una caché tiene sólo uno de los dos, es la de otro parche.
    bool desparejada;
    std::string mensaje;  // para el jugador
};

// Pide la firma con el mismo cliente y la comprueba contra los bytes exactos del manifiesto con
// las claves de `clave_pem` (una o más, en PEM). Nada si vale.
std::optional<FalloFirma> comprobar_firma(ClienteHttp& cliente, std::string_view manifiesto,
                                          std::string_view clave_pem);

}  // namespace tavoki
