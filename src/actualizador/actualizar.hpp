#pragma once
// La actualización: los pendientes del plan, tres a la vez, con un `progreso` por archivo.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "actualizador/ajustes.hpp"
#include "actualizador/registros.hpp"

namespace tavoki {

struct Progreso {
    std::uint64_t hechos = 0;
    std::uint64_t total = 0;
    std::uint64_t bytes_hechos = 0;
    std::uint64_t bytes_total = 0;
    std::string archivo;
    std::optional<std::string> error;
    bool operator==(const Progreso&) const = default;
};

struct Resultado {
    bool ok = true;
    std::string mensaje;
    std::vector<std::pair<std::string, std::string>> fallidos;
    bool operator==(const Resultado&) const = default;
};

std::string escribir_progreso(const Progreso& progreso);
std::string escribir_resultado(const Resultado& resultado);

// Cuerpo del comando `actualizar`. `emitir` recibe cada `progreso`, en orden, bajo el
// cerrojo de la actualización. Siempre responde con un Resultado.
Resultado actualizar(const std::string& dir, const Plan& plan, const AjustesMotor& ajustes,
                     const std::function<void(const Progreso&)>& emitir);

}  // namespace tavoki
