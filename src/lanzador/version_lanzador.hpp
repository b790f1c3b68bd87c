#pragma once
// La versión del lanzador, fijada en la compilación (TAVOKI_VERSION; por omisión la del
// proyecto): la imprime `tavoki-patch --version` y abre cada arranque en el registro.
#include <string_view>

namespace tavoki {

std::string_view version_lanzador();

}  // namespace tavoki
