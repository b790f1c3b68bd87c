#pragma once
// Los registros que cruzan las dos fronteras del motor: el manifiesto del servidor de
// parches y el plan que la página recibe y devuelve.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tavoki {

struct ArchivoRemoto {
    std::string path;
    std::string sha256;
    std::uint64_t size = 0;
    bool operator==(const ArchivoRemoto&) const = default;
};

struct Manifiesto {
    std::string generated;
    std::uint64_t count = 0;
    std::uint64_t total_size = 0;
    std::vector<ArchivoRemoto> files;
    bool operator==(const Manifiesto&) const = default;
};

struct Plan {
    std::uint64_t al_dia = 0;
    std::uint64_t nuevos = 0;
    std::uint64_t distintos = 0;
    std::uint64_t bytes = 0;
    std::string publicado;
    std::uint64_t total_archivos = 0;
    std::uint64_t total_bytes = 0;
    std::vector<ArchivoRemoto> pendientes;
    std::vector<std::string> sobrantes;
    bool operator==(const Plan&) const = default;
};

// Lee el cuerpo de la respuesta tal como llegó: un único objeto JSON en UTF-8, tipos
// estrictos, claves repetidas rechazadas. El error describe la falta ("missing field `x`").
std::expected<Manifiesto, std::string> leer_manifiesto(std::string_view bytes);

// JSON compacto, claves en el orden del registro.
std::string escribir_plan(const Plan& plan);

// Lee el argumento `plan` que devuelve la página (ya analizado por el puente).
std::expected<Plan, std::string> leer_plan(const nlohmann::json& valor);

}  // namespace tavoki
