#pragma once
// El índice de un archivo troceado: qué trozos lo forman, en orden, y cuánto ocupa cada uno
// claro y comprimido en el objeto. Binario, little-endian y de ancho fijo:
//
//   "TVKI"  versión u32 (1)  parámetros u32  tamaño del archivo u64  tamaño del objeto u64
//   número de trozos u64, y por trozo: largo claro u32, largo comprimido u32, id (32 bytes)
//
// 36 bytes de cabecera y 40 por trozo. El manifiesto atará el SHA-256 del índice entero.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "actualizador/troceado/parametros_troceado.hpp"
#include "plataforma/sha256.hpp"

namespace tavoki {

struct TrozoIndice {
    std::uint32_t largo_claro = 0;
    std::uint32_t largo_comprimido = 0;
    DigestSha256 id{};
    bool operator==(const TrozoIndice&) const = default;
};

struct IndiceTroceado {
    std::uint32_t parametros = parametros_troceado.id;
    std::uint64_t tamano_archivo = 0;
    std::uint64_t tamano_objeto = 0;
    std::vector<TrozoIndice> trozos;
    bool operator==(const IndiceTroceado&) const = default;
};

inline constexpr std::size_t cabecera_indice = 36;
inline constexpr std::size_t bytes_por_trozo = 40;
inline constexpr std::uint32_t version_indice = 1;

std::vector<unsigned char> escribir_indice(const IndiceTroceado& indice);

// Estricto: sólo acepta lo que escribir_indice puede haber escrito para un archivo troceado
// con parametros_troceado (largos dentro de sus límites, que suman los dos tamaños, nada de
// más ni de menos). El mensaje dice el primer fallo.
std::expected<IndiceTroceado, std::string> leer_indice(std::span<const unsigned char> bytes);

}  // namespace tavoki
