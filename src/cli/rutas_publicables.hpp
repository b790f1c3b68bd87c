#pragma once
// Los paths que `publish` no escribe en un manifiesto: los que los lanzadores de los jugadores,
// en Windows, rechazarían o no podrían escribir. Un manifiesto con uno solo deja a cada jugador
// sin poder terminar ninguna actualización.
#include <expected>
#include <string>
#include <vector>

namespace tavoki {

// Cada path con las reglas del lanzador tal como las aplica en Windows ("\" también separa) y
// las de los nombres de Windows (actualizador/nombre_valido.hpp), y los que Windows tomaría
// por otro archivo de la lista o por una de sus carpetas: sin distinguir mayúsculas (minúsculas
// de Unicode de plataforma/minusculas.hpp) ni "/" de "\". El error nombra los primeros y dice
// cuántos más hay.
std::expected<void, std::string> comprobar_publicables(const std::vector<std::string>& paths);

}  // namespace tavoki
