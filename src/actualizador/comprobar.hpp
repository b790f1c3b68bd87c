#pragma once
// La comprobación: manifiesto del servidor contra la carpeta del cliente, respuesta en un Plan.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "actualizador/ajustes.hpp"
#include "actualizador/cache.hpp"
#include "actualizador/registros.hpp"

namespace tavoki {

// La normal se fía de la caché para los archivos sin cambios de tamaño ni de hora; la forzada
// (`forzar` del comando) lee todos y rehace la caché.
enum class TipoComprobacion { normal, forzada };

// Cuerpo del comando `comprobar`: un Plan o el mensaje de error para el jugador. `propio` es el
// nombre de archivo del lanzador en minúsculas, si se sabe: esa entrada nunca se sustituye.
std::expected<Plan, std::string> comprobar(const std::string& dir, TipoComprobacion tipo,
                                           const AjustesHttp& ajustes,
                                           const std::optional<std::string>& propio);

// El recorrido bloqueante de la carpeta (sin red), partiendo de `cache`: la cargada en una
// comprobación normal, una vacía en la forzada. `propio` es el nombre del ejecutable en
// minúsculas, si se sabe.
Plan escanear(const std::filesystem::path& carpeta, const Manifiesto& manifiesto, Cache cache,
              TipoComprobacion tipo, const std::optional<std::string>& propio);

}  // namespace tavoki
