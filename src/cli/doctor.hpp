#pragma once
// `tavoki-patch doctor`: el informe que pide el soporte al jugador, un paso por línea con OK o
// la causa. Sólo lee: ni la caché ni la versión recordada de la carpeta cambian.
#include <optional>
#include <string>
#include <vector>

#include "lanzador/puente.hpp"

namespace tavoki {

struct PasoDoctor {
    std::string nombre;        // "proxy", "name", "connect", "tls", "manifest", "clock", ...
    std::optional<bool> bien;  // nada: no se pudo probar porque falló un paso anterior
    std::string detalle;
};

std::vector<PasoDoctor> diagnosticar(const AjustesLanzador& ajustes, const std::string& dir);

// El texto de una línea por paso, o el JSON; y el código de salida: 0 si todo pasó.
std::string informe_texto(const std::vector<PasoDoctor>& pasos);
std::string informe_json(const std::vector<PasoDoctor>& pasos);
int salida_doctor(const std::vector<PasoDoctor>& pasos);

}  // namespace tavoki
