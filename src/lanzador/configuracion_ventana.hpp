#pragma once
// La ventana del lanzador: nombre, título, tamaño, página y política. La usan el lanzador con
// su página y la prueba de la ventana con la suya, para que las dos no se separen.
#include <string_view>
#include <vector>

#include "plataforma/ventana.hpp"

namespace tavoki {

// `contenido` lleva "/index.html"; `hash_script` es el "sha256-<base64>" del único script que
// la política deja correr.
ConfiguracionVentana configuracion_lanzador(std::vector<ArchivoContenido> contenido,
                                            std::string_view hash_script,
                                            std::string_view icono_png);

}  // namespace tavoki
