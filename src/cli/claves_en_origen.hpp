#pragma once
// Las claves privadas que `publish` halla en el origen. La de firmar nunca sale, en ninguna
// forma. Cualquier otra en PEM para la publicación hasta que el operador la mira y la deja
// salir con --allow-key-in PATH: un archivo de claves olvidado no llega a los jugadores, y los
// datos reales que llevan claves de prueba (un tar de bibliotecas de TLS) se pueden publicar.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cli/lectura_origen.hpp"

namespace tavoki {

// Cada permitido debe ser un path que el origen publica: una errata no deja pasar otro.
std::expected<void, std::string> comprobar_permitidos(const std::vector<std::string>& permitidos,
                                                      const std::vector<std::string>& paths);

// Por qué `path` no se publica por la clave que lleva; nada si se publica.
std::optional<std::string> rechazo_por_clave(const std::string& path, const ArchivoOrigen& leido,
                                             const std::vector<std::string>& permitidos);

}  // namespace tavoki
