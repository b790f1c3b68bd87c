#include "actualizador/troceado/rangos_objeto.hpp"

#include <gtest/gtest.h>

namespace tavoki {
namespace {

// Seis trozos; en el objeto ocupan 20000, 20000, 1000 (un hueco barato), 20000, 16384 y 5.
IndiceTroceado indice_de_prueba() {
    IndiceTroceado indice;
    for (std::uint32_t comprimido : {20000u, 20000u, 1000u, 20000u, 16384u, 5u}) {
        indice.trozos.push_back({65536, comprimido, {}});
        indice.tamano_objeto += comprimido;
    }
    indice.tamano_archivo = 65536 * indice.trozos.size();
    return indice;
}

TEST(RangosObjeto, each_chunk_starts_where_the_previous_frames_end) {
    EXPECT_EQ(inicios_en_objeto(indice_de_prueba()),
              (std::vector<std::uint64_t>{0, 20000, 40000, 41000, 61000, 77384, 77389}));
    EXPECT_EQ(inicios_en_objeto(IndiceTroceado{}), std::vector<std::uint64_t>{0});
}

TEST(RangosObjeto, merges_neighbours_and_small_gaps_into_one_request) {
    const auto indice = indice_de_prueba();
    struct Caso {
        const char* nombre;
        std::vector<std::uint64_t> necesarios;
        std::uint64_t hueco;
        std::vector<RangoObjeto> rangos;
    };
    const Caso casos[] = {
        {"nothing", {}, hueco_descargado, {}},
        {"a fresh install: the whole object", {0, 1, 2, 3, 4, 5}, hueco_descargado, {{0, 77389}}},
        {"one chunk", {3}, hueco_descargado, {{41000, 20000}}},
        {"neighbours", {0, 1}, hueco_descargado, {{0, 40000}}},
        {"a gap of 20000 bytes is split", {0, 2}, hueco_descargado, {{0, 20000}, {40000, 1000}}},
        {"a gap of 1000 bytes is fetched", {1, 3}, hueco_descargado, {{20000, 41000}}},
        {"a gap of exactly the threshold is split", {3, 5}, 16384, {{41000, 20000}, {77384, 5}}},
        {"a gap just under it is fetched", {3, 5}, 16385, {{41000, 36389}}},
        {"any order, repeated", {5, 1, 5, 3, 1}, hueco_descargado, {{20000, 41000}, {77384, 5}}},
        {"no threshold: only neighbours merge", {1, 2, 4}, 0, {{20000, 21000}, {61000, 16384}}},
    };
    for (const auto& caso : casos) {
        const auto rangos = rangos_a_pedir(indice, caso.necesarios, caso.hueco);
        ASSERT_TRUE(rangos) << caso.nombre << ": " << rangos.error();
        EXPECT_EQ(*rangos, caso.rangos) << caso.nombre;
    }
}

TEST(RangosObjeto, refuses_a_chunk_the_index_does_not_have) {
    const std::vector<std::uint64_t> necesarios = {0, 6};
    EXPECT_EQ(rangos_a_pedir(indice_de_prueba(), necesarios).error(),
              "chunk 6 is not in the index (6 chunks)");
}

}  // namespace
}  // namespace tavoki
