#pragma once
// Los registros que cruzan las fronteras del motor: el manifiesto del servidor de parches, el
// plan que la página recibe y devuelve, y el progreso y el resultado de una actualización.
// Cada uno con su descripción en JSON, que es la única que nombra sus claves.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "actualizador/descripcion_registro.hpp"

namespace tavoki {

struct ArchivoRemoto {
    std::string path;
    std::string sha256;
    std::uint64_t size = 0;
    // La forma troceada que escribe `publish`: el SHA-256 del índice y el del objeto (64 cifras
    // hexadecimales en minúscula). Fuera de la descripción, como la versión del manifiesto: no
    // son obligatorias, un manifiesto sin ellas se escribe como siempre, y el plan y la página
    // no las ven.
    std::optional<std::string> index;
    std::optional<std::string> object;
    bool operator==(const ArchivoRemoto&) const = default;
};

template <>
struct DescripcionRegistro<ArchivoRemoto> {
    static constexpr std::string_view nombre = "ArchivoRemoto";
    static constexpr std::tuple campos{Campo{"path", &ArchivoRemoto::path},
                                       Campo{"sha256", &ArchivoRemoto::sha256},
                                       Campo{"size", &ArchivoRemoto::size}};
};

// Las claves que añade un publicador que firma: con ellas el lanzador con clave rechaza un
// parche más viejo que el instalado, uno caducado o uno de otro canal. Quien no tiene clave ni
// las mira; fuera de la descripción, no son obligatorias ni se escriben sin firma.
struct VersionManifiesto {
    std::optional<std::uint64_t> sequence;
    std::optional<std::string> channel;
    std::optional<std::uint64_t> expires;  // segundos UTC desde 1970
    bool operator==(const VersionManifiesto&) const = default;
};

struct Manifiesto {
    std::string generated;
    std::uint64_t count = 0;
    std::uint64_t total_size = 0;
    std::vector<ArchivoRemoto> files;
    VersionManifiesto version;
    bool operator==(const Manifiesto&) const = default;
};

template <>
struct DescripcionRegistro<Manifiesto> {
    static constexpr std::string_view nombre = "Manifiesto";
    static constexpr std::tuple campos{
        Campo{"generated", &Manifiesto::generated}, Campo{"count", &Manifiesto::count},
        Campo{"totalSize", &Manifiesto::total_size}, Campo{"files", &Manifiesto::files}};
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

template <>
struct DescripcionRegistro<Plan> {
    static constexpr std::string_view nombre = "Plan";
    static constexpr std::tuple campos{
        Campo{"al_dia", &Plan::al_dia},           Campo{"nuevos", &Plan::nuevos},
        Campo{"distintos", &Plan::distintos},     Campo{"bytes", &Plan::bytes},
        Campo{"publicado", &Plan::publicado},     Campo{"total_archivos", &Plan::total_archivos},
        Campo{"total_bytes", &Plan::total_bytes}, Campo{"pendientes", &Plan::pendientes},
        Campo{"sobrantes", &Plan::sobrantes}};
};

struct Progreso {
    std::uint64_t hechos = 0;
    std::uint64_t total = 0;
    std::uint64_t bytes_hechos = 0;
    std::uint64_t bytes_total = 0;
    std::string archivo;
    std::optional<std::string> error;
    bool operator==(const Progreso&) const = default;
};

template <>
struct DescripcionRegistro<Progreso> {
    static constexpr std::string_view nombre = "Progreso";
    static constexpr std::tuple campos{Campo{"hechos", &Progreso::hechos},
                                       Campo{"total", &Progreso::total},
                                       Campo{"bytes_hechos", &Progreso::bytes_hechos},
                                       Campo{"bytes_total", &Progreso::bytes_total},
                                       Campo{"archivo", &Progreso::archivo},
                                       Campo{"error", &Progreso::error}};
};

struct Resultado {
    bool ok = true;
    std::string mensaje;
    std::vector<std::pair<std::string, std::string>> fallidos;  // [path, mensaje]
    bool operator==(const Resultado&) const = default;
};

template <>
struct DescripcionRegistro<Resultado> {
    static constexpr std::string_view nombre = "Resultado";
    static constexpr std::tuple campos{Campo{"ok", &Resultado::ok},
                                       Campo{"mensaje", &Resultado::mensaje},
                                       Campo{"fallidos", &Resultado::fallidos}};
};

}  // namespace tavoki
