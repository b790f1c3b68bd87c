#pragma once
// El objeto de un archivo: los marcos de sus trozos seguidos, en orden. Un trozo empieza donde
// suman los largos comprimidos de los anteriores; de ahí salen los rangos que se piden.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "actualizador/troceado/indice_troceado.hpp"

namespace tavoki {

struct RangoObjeto {
    std::uint64_t inicio = 0;
    std::uint64_t largo = 0;
    bool operator==(const RangoObjeto&) const = default;
};

// Un hueco menor que esto entre dos trozos necesarios se descarga con ellos: una petición más
// cuesta más que esos bytes.
inline constexpr std::uint64_t hueco_descargado = 16 * 1024;

// Dónde empieza cada trozo en el objeto, y al final el tamaño del objeto (trozos + 1 valores).
std::vector<std::uint64_t> inicios_en_objeto(const IndiceTroceado& indice);

// Los rangos del objeto que cubren los trozos `necesarios` (en cualquier orden, repetidos o
// no), de menor a mayor: los contiguos, o separados por menos de `hueco`, en uno solo. Todos
// los trozos dan un único rango, el objeto entero. Un número fuera del índice es un error.
std::expected<std::vector<RangoObjeto>, std::string> rangos_a_pedir(
    const IndiceTroceado& indice, std::span<const std::uint64_t> necesarios,
    std::uint64_t hueco = hueco_descargado);

}  // namespace tavoki
