/*
 * Checks where file contents are cut into chunks, by comparing the fast cutter with a slow
 * reference that applies the rule one byte at a time. The same data goes through cortar in one
 * piece and through CortadorContenido in blocks of several sizes, and the cuts must agree. Results
 * are handled as chunk lengths, turned into end offsets only to be compared with a pinned list.
 * The last test compares chunk ids before and after small edits, which is what makes cutting by
 * content worthwhile: distant chunks keep their ids.
 */
#include "actualizador/troceado/cortador_contenido.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <string>

#include "actualizador/troceado/id_trozo.hpp"
#include "actualizador/troceado/parametros_troceado.hpp"
#include "apoyo/datos_troceado.hpp"

namespace tavoki {
namespace {

using prueba::pseudoaleatorio;
constexpr auto par = parametros_troceado;
using Bytes = std::vector<unsigned char>;

// La regla escrita byte a byte, sin saltos ni regiones: lo que el cortador rápido debe igualar.
std::vector<std::uint32_t> cortar_referencia(const Bytes& datos) {
    std::vector<std::uint32_t> largos;
    std::uint64_t huella = 0;
    std::uint32_t largo = 0;
    for (unsigned char byte : datos) {
        ++largo;
        // Bytes before the minimum do not even enter the hash: the first one that does is byte
        // number par.minimo of the chunk, counting from 1. A cutter that hashed them too would cut
        // elsewhere.
        if (largo < par.minimo) continue;
        // The shift drops old bytes off the top of the 64 bits, so a byte stops counting after 64
        // more steps. Overflow in the sum is expected and simply wraps.
        huella = (huella << 1) + tabla_gear[byte];
        // The hard mask rules up to the middle size and the easy one from there on; at the maximum
        // the cut comes whatever the hash says.
        const bool corta = largo < par.medio    ? (huella & par.mascara_dura) == 0
                           : largo < par.maximo ? (huella & par.mascara_facil) == 0
                                                : true;
        if (corta) {
            // Length and hash both restart, so a cut depends only on the bytes of its own chunk.
            // That is why two different files fall into step again once they share a cut.
            largos.push_back(largo);
            largo = 0;
            huella = 0;
        }
    }
    // What remains at the end is a chunk as well, and the only one that may be shorter than the
    // minimum.
    if (largo > 0) largos.push_back(largo);
    return largos;
}

// El cortador alimentado en bloques de `bloque` bytes, como se leerá un archivo.
std::vector<std::uint32_t> cortar_por_bloques(const Bytes& datos, std::size_t bloque) {
    std::vector<std::uint32_t> largos;
    CortadorContenido cortador;
    std::uint32_t largo = 0;
    for (std::size_t desde = 0; desde < datos.size(); desde += bloque) {
        std::span<const unsigned char> resto(datos.data() + desde,
                                             std::min(bloque, datos.size() - desde));
        while (!resto.empty()) {
            // A step may stop at a cut in the middle of the block, so whatever it did not consume
            // is passed in again. The length keeps growing across blocks until a cut is reported.
            const auto paso = cortador.avanzar(resto);
            largo += static_cast<std::uint32_t>(paso.consumidos);
            if (paso.corte) {
                largos.push_back(largo);
                largo = 0;
            }
            resto = resto.subspan(paso.consumidos);
        }
    }
    // The cutter does not announce the end of the data; it only knows how many bytes it holds
    // since the last cut. The caller has to close that final chunk.
    EXPECT_EQ(cortador.pendiente(), largo);
    if (largo > 0) largos.push_back(largo);
    return largos;
}

// Lengths 72061 and 78181 become end offsets 72061 and 150242.
std::vector<std::uint64_t> finales(const std::vector<std::uint32_t>& largos) {
    std::vector<std::uint64_t> fin(largos.size());
    std::partial_sum(largos.begin(), largos.end(), fin.begin());
    return fin;
}

TEST(CortadorContenido, pins_the_cuts_of_four_mebibytes_of_splitmix64_from_seed_1) {
    // Cambiar los parámetros, la semilla de la tabla o la regla cambia estas cifras: es otro
    // formato, con otro id de parámetros.
    EXPECT_EQ(tabla_gear[0], 0xcd08d39ee7a52726ULL);
    EXPECT_EQ(tabla_gear[255], 0xa0eda436e1dfc640ULL);
    // The last offset is the size of the input, 4 << 20 = 4194304, so the chunks cover it whole.
    const std::vector<std::uint64_t> esperados = {
        72061,   150242,  251065,  320935,  410152,  493790,  528222,  600405,  713763,  780369,
        883705,  968498,  992204,  1058218, 1132489, 1215283, 1313247, 1349906, 1369693, 1461680,
        1543813, 1598014, 1666385, 1744196, 1836867, 1891234, 1909720, 1976501, 2049856, 2129848,
        2158660, 2275168, 2372537, 2455353, 2540359, 2583486, 2600862, 2666167, 2763630, 2817002,
        2883346, 2950395, 3026061, 3112478, 3130291, 3197448, 3284592, 3366500, 3435264, 3516086,
        3587667, 3668686, 3711415, 3799475, 3825902, 3903250, 3973371, 4050664, 4126453, 4194304};
    EXPECT_EQ(finales(cortar(pseudoaleatorio(4 << 20, 1))), esperados);
}

TEST(CortadorContenido, cuts_where_the_byte_by_byte_rule_cuts) {
    // Aleatorios, de poca entropía (sólo 4 valores de byte), con tramos de ceros y de texto.
    std::vector<std::pair<std::string, Bytes>> casos;
    casos.emplace_back("random", pseudoaleatorio(3 << 20, 7));
    Bytes pobre = pseudoaleatorio(2 << 20, 8);
    for (auto& b : pobre) b &= 3;
    casos.emplace_back("four byte values", pobre);
    Bytes mezcla = pseudoaleatorio(3 << 20, 9);
    // 600000 zeros in a row, where the cuts come from the maximum size and not from the hash.
    std::fill(mezcla.begin() + 300000, mezcla.begin() + 900000, 0);
    for (std::size_t i = 1500000; i < 2000000; ++i) mezcla[i] = "lorem ipsum dolor "[i % 18];
    casos.emplace_back("zeros and text", mezcla);

    for (const auto& [nombre, datos] : casos) {
        const auto largos = cortar(datos);
        EXPECT_EQ(largos, cortar_referencia(datos)) << nombre;
        EXPECT_EQ(std::accumulate(largos.begin(), largos.end(), std::uint64_t{0}), datos.size());
        // The final chunk is left out of the limits because it may fall short of the minimum.
        for (std::size_t i = 0; i + 1 < largos.size(); ++i) {
            EXPECT_GE(largos[i], par.minimo) << nombre << " chunk " << i;
            EXPECT_LE(largos[i], par.maximo) << nombre << " chunk " << i;
        }
    }
}

TEST(CortadorContenido, handles_the_edge_sizes) {
    const Bytes azar = pseudoaleatorio(par.maximo + 1, 3);
    auto primeros = [&](std::size_t n) { return Bytes(azar.begin(), azar.begin() + n); };
    struct Caso {
        const char* nombre;
        Bytes datos;
        std::vector<std::uint32_t> largos;
    };
    // Zeros meet neither mask, so they are cut exactly at the maximum: 4 * par.maximo + 5 bytes
    // give four full chunks and one of 5.
    const Caso casos[] = {
        {"empty", {}, {}},
        {"one byte", {42}, {1}},
        {"shorter than the minimum", primeros(par.minimo - 1), {par.minimo - 1}},
        {"zeros, exactly the maximum", Bytes(par.maximo), {par.maximo}},
        {"zeros, one over the maximum", Bytes(par.maximo + 1), {par.maximo, 1}},
        {"a run of zeros",
         Bytes(4 * par.maximo + 5),
         {par.maximo, par.maximo, par.maximo, par.maximo, 5}},
    };
    for (const auto& caso : casos) EXPECT_EQ(cortar(caso.datos), caso.largos) << caso.nombre;

    // Al azar y de exactamente el máximo: cortes cualesquiera, pero ninguno pasa de él.
    const auto largos = cortar(primeros(par.maximo));
    EXPECT_EQ(largos, cortar_referencia(primeros(par.maximo)));
    EXPECT_EQ(std::accumulate(largos.begin(), largos.end(), 0u), par.maximo);
}

TEST(CortadorContenido, cuts_the_same_whatever_the_block_sizes) {
    const Bytes datos = pseudoaleatorio(3 << 20, 11);
    const auto enteros = cortar(datos);
    ASSERT_GT(enteros.size(), 20u);
    // With blocks of 1 every cut falls on the end of a block; with 1 << 20 the three blocks each
    // contain many cuts.
    for (std::size_t bloque : {std::size_t{1}, std::size_t{7}, std::size_t{par.minimo - 1},
                               std::size_t{65537}, std::size_t{1} << 20})
        EXPECT_EQ(cortar_por_bloques(datos, bloque), enteros) << "blocks of " << bloque;
}

// Los trozos de `nuevo` cuyo contenido (por su SHA-256) no está entre los de `viejo`.
std::size_t trozos_nuevos(const Bytes& viejo, const Bytes& nuevo) {
    // A set ignores order and repeats, so a chunk that merely moved does not count as new.
    auto ids = [](const Bytes& datos) {
        std::set<DigestSha256> trozos;
        std::span<const unsigned char> resto = datos;
        for (auto largo : cortar(datos)) {
            trozos.insert(id_trozo(resto.first(largo)).value());
            resto = resto.subspan(largo);
        }
        return trozos;
    };
    const auto antes = ids(viejo);
    std::size_t nuevos = 0;
    for (const auto& id : ids(nuevo)) nuevos += antes.count(id) == 0;
    return nuevos;
}

TEST(CortadorContenido, an_edit_changes_only_the_chunks_around_it) {
    const Bytes viejo = pseudoaleatorio(4 << 20, 1);
    const auto total = cortar(viejo).size();

    Bytes insercion = viejo;
    const Bytes cien = pseudoaleatorio(100, 99);
    // This is the input whose cuts are pinned above. Offset 1000 lies in the first chunk, which
    // ends at 72061; the deletion at 2000000 lies between 1976501 and 2049856, and the changed
    // byte at 3000000 between 2950395 and 3026061.
    insercion.insert(insercion.begin() + 1000, cien.begin(), cien.end());
    Bytes borrado = viejo;
    borrado.erase(borrado.begin() + 2000000, borrado.begin() + 2000300);
    Bytes cambio = viejo;
    cambio[3000000] ^= 0xff;

    // Lo cambiado cae en un trozo; a lo sumo mueve el corte siguiente (2), y el resto se
    // resincroniza. Sin resincronizar, serían casi todos.
    for (const auto* nuevo : {&insercion, &borrado, &cambio}) {
        const auto distintos = trozos_nuevos(viejo, *nuevo);
        EXPECT_GE(distintos, 1u);
        EXPECT_LE(distintos, 2u) << "of " << total;
    }
}

}  // namespace
}  // namespace tavoki
