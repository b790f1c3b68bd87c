#pragma once
// El guion de ServidorPrueba::servir: cuerpos fijos por ruta, con rangos, como un servidor de
// archivos estáticos.
#include <map>
#include <string>

#include "apoyo/servidor_prueba.hpp"

namespace tavoki::prueba {

Guion guion_de_rutas(std::map<std::string, std::string> rutas);

}  // namespace tavoki::prueba
