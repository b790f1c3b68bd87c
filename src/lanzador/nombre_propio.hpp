#pragma once
// El nombre de archivo del lanzador, que la comprobación nunca sustituye.
#include <optional>
#include <string>

namespace tavoki {

// El del ejecutable en marcha, en minúsculas; calculado una vez por proceso. Nada si el
// sistema no lo da.
const std::optional<std::string>& nombre_propio();

}  // namespace tavoki
