#pragma once
// Datos de prueba del troceado: bytes pseudoaleatorios fijados por su semilla.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "actualizador/troceado/parametros_troceado.hpp"

namespace tavoki::prueba {

// Los valores de splitmix64 desde `semilla`, cada uno en little-endian.
inline std::vector<unsigned char> pseudoaleatorio(std::size_t largo, std::uint64_t semilla) {
    std::vector<unsigned char> datos(largo);
    std::uint64_t estado = semilla;
    std::uint64_t valor = 0;
    for (std::size_t i = 0; i < largo; ++i) {
        if (i % 8 == 0) valor = splitmix64(estado);
        datos[i] = static_cast<unsigned char>(valor >> (8 * (i % 8)));
    }
    return datos;
}

}  // namespace tavoki::prueba
