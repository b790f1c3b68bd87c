/*
 * Pins down the binary chunk index: the exact bytes written, the round trip, and the message for
 * each kind of damaged index. The tests rely on `escribir_indice` writing whatever it is given
 * without checking it, while `leer_indice` does the validation; that is how inconsistent indexes
 * can be built and then refused. Most refusals start from one valid index, changed either as a
 * structure before writing or as raw bytes afterwards.
 */
#include "actualizador/troceado/indice_troceado.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "actualizador/troceado/troceado_en_memoria.hpp"
#include "apoyo/datos_troceado.hpp"

namespace tavoki {
namespace {

using Bytes = std::vector<unsigned char>;
constexpr auto par = parametros_troceado;

TEST(IndiceTroceado, writes_little_endian_fixed_width_fields) {
    // The lengths here do not add up to the sizes, which is fine because the index is only
    // written. Distinct bytes in each number expose a swapped order or a wrong width: 0x0102030405
    // must come out as 5, 4, 3, 2, 1 and three zeros.
    IndiceTroceado indice{.parametros = 1,
                          .tamano_archivo = 0x0102030405,
                          .tamano_objeto = 0x0a0b0c,
                          .trozos = {{0x11223344, 0x55667788, {}}}};
    indice.trozos[0].id.fill(0xee);
    Bytes esperado = {'T', 'V', 'K', 'I', 1, 0, 0, 0, 1, 0, 0, 0,               // magia, versión,
                                                                                // parámetros
                      5, 4, 3, 2, 1, 0, 0, 0, 0x0c, 0x0b, 0x0a, 0, 0, 0, 0, 0,  // tamaños
                      1, 0, 0, 0, 0, 0, 0, 0,                                   // trozos
                      0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
    for (int i = 0; i < 32; ++i) esperado.push_back(0xee);
    EXPECT_EQ(escribir_indice(indice), esperado);
}

TEST(IndiceTroceado, reads_back_what_it_writes) {
    // Covers a file with no chunks, one shorter than the minimum chunk, and one of 3 MiB, which at
    // 262144 bytes per chunk at most needs at least 12.
    for (std::size_t tamano : {std::size_t{0}, std::size_t{100}, std::size_t{3} << 20}) {
        const auto troceado = trocear_en_memoria(prueba::pseudoaleatorio(tamano, 4)).value();
        const Bytes bytes = escribir_indice(troceado.indice);
        EXPECT_EQ(bytes.size(), cabecera_indice + bytes_por_trozo * troceado.indice.trozos.size());
        const auto leido = leer_indice(bytes);
        ASSERT_TRUE(leido) << leido.error();
        EXPECT_EQ(*leido, troceado.indice);
    }
}

// Un índice válido de tres trozos (el último corto) que cada caso estropea.
IndiceTroceado valido() {
    IndiceTroceado indice;
    indice.trozos = {{par.maximo, 1000, {}}, {par.minimo, 900, {}}, {10, 20, {}}};
    for (std::size_t i = 0; i < indice.trozos.size(); ++i) indice.trozos[i].id.fill(i);
    // The totals must match the chunks: 262144 + 16384 + 10 = 278538 plain bytes and 1000 + 900 +
    // 20 = 1920 compressed. The 10-byte chunk is below the minimum, which only the last one may
    // be.
    indice.tamano_archivo = par.maximo + par.minimo + 10;
    indice.tamano_objeto = 1920;
    return indice;
}

TEST(IndiceTroceado, refuses_what_it_would_never_write) {
    // Without this, a base index that was already invalid could make cases fail for reasons other
    // than their own change.
    ASSERT_TRUE(leer_indice(escribir_indice(valido())));
    using Cambio = std::function<void(IndiceTroceado&)>;
    using CambioBytes = std::function<void(Bytes&)>;
    // `cambio` edits the structure before it is written and `cambio_bytes` the result, for damage
    // the structure cannot express, such as a bad magic or a cut. An empty one is skipped. `error`
    // is only the start of the message.
    struct Caso {
        const char* nombre;
        Cambio cambio;
        CambioBytes cambio_bytes;
        std::string error;
    };
    // The offsets follow the layout: byte 4 starts the version, bytes 28 to 35 hold the chunk
    // count, and 40-byte chunks begin at 36. Three chunks make 156 bytes, so removing one leaves
    // room for only 2 whole ones.
    const Caso casos[] = {
        {"header cut",
         {},
         [](Bytes& b) { b.resize(20); },
         "chunk index truncated: 20 bytes, its header alone is 36"},
        {"bad magic", {}, [](Bytes& b) { b[0] = 'X'; }, "not a chunk index (bad magic)"},
        {"another version",
         {},
         [](Bytes& b) { b[4] = 2; },
         "chunk index version 2 is not supported"},
        {"unknown parameters",
         [](auto& i) { i.parametros = 7; },
         {},
         "chunk index made with unknown chunking parameters 7"},
        {"last chunk cut",
         {},
         [](Bytes& b) { b.pop_back(); },
         "chunk index truncated: 3 chunks listed, room for 2"},
        {"a byte too many",
         {},
         [](Bytes& b) { b.push_back(0); },
         "chunk index has 1 bytes after its last chunk"},
        {"more chunks than the file can need",
         [](auto& i) { i.tamano_archivo = 2 * par.minimo - 1; },
         {},
         "chunk index lists 3 chunks, more than a file of 32767 bytes can need (2)"},
        {"huge count",
         {},
         [](Bytes& b) { std::fill(b.begin() + 28, b.begin() + 36, 0xff); },
         "chunk index lists 18446744073709551615 chunks"},
        {"plain lengths short of the file",
         [](auto& i) { i.tamano_archivo += 1; },
         {},
         "chunk lengths add up to 278538 bytes, not the file's 278539"},
        {"plain lengths past the file",
         [](auto& i) { i.tamano_archivo -= 11; },
         {},
         "chunk lengths add up past the file's 278527 bytes"},
        {"compressed lengths short of the object",
         [](auto& i) { i.tamano_objeto += 1; },
         {},
         "compressed chunk lengths add up to 1920 bytes, not the object's 1921"},
        {"compressed lengths past the object",
         [](auto& i) { i.tamano_objeto = 1900; },
         {},
         "compressed chunk lengths add up past the object's 1900 bytes"},
        {"empty chunk",
         [](auto& i) {
             // The file size drops by the same 10 bytes, so the sum still matches and the empty
             // chunk is the only thing wrong. The later cases that change a length adjust their
             // total for the same reason.
             i.trozos[2].largo_claro = 0;
             i.tamano_archivo -= 10;
         },
         {},
         "chunk 2 is empty"},
        {"chunk over the maximum",
         [](auto& i) {
             i.trozos[0].largo_claro += 1;
             i.tamano_archivo += 1;
         },
         {},
         "chunk 0 is 262145 bytes, over the maximum of 262144"},
        {"short chunk before the last",
         [](auto& i) {
             i.trozos[1].largo_claro -= 1;
             i.tamano_archivo -= 1;
         },
         {},
         "chunk 1 is 16383 bytes, under the minimum of 16384, and not the last"},
        {"compressed over zstd's bound",
         [](auto& i) {
             i.trozos[2].largo_comprimido = 200;
             i.tamano_objeto += 180;
         },
         {},
         "chunk 2 compresses to 200 bytes, outside zstd's bound of"},
        {"compressed to nothing",
         [](auto& i) {
             i.trozos[2].largo_comprimido = 0;
             i.tamano_objeto -= 20;
         },
         {},
         "chunk 2 compresses to 0 bytes, outside zstd's bound of"},
        {"sizes near overflow",
         [](auto& i) {
             // At the top of the 64-bit range the comparison must still report the real sum,
             // 278538, rather than a wrapped one.
             i.tamano_archivo = std::numeric_limits<std::uint64_t>::max();
             i.tamano_objeto = std::numeric_limits<std::uint64_t>::max();
         },
         {},
         "chunk lengths add up to 278538 bytes, not the file's 18446744073709551615"},
    };
    for (const auto& caso : casos) {
        IndiceTroceado indice = valido();
        if (caso.cambio) caso.cambio(indice);
        Bytes bytes = escribir_indice(indice);
        if (caso.cambio_bytes) caso.cambio_bytes(bytes);
        const auto leido = leer_indice(bytes);
        ASSERT_FALSE(leido) << caso.nombre;
        EXPECT_TRUE(leido.error().starts_with(caso.error)) << caso.nombre << ": " << leido.error();
    }
}

TEST(IndiceTroceado, an_empty_file_has_no_chunks_and_nothing_else_passes_for_one) {
    EXPECT_TRUE(leer_indice(escribir_indice(IndiceTroceado{})));
    IndiceTroceado con_trozo_vacio;
    // Both sums agree, 0 plain and 9 compressed bytes, so only the rule against empty chunks can
    // refuse this index.
    con_trozo_vacio.trozos = {{0, 9, {}}};
    con_trozo_vacio.tamano_objeto = 9;
    EXPECT_EQ(leer_indice(escribir_indice(con_trozo_vacio)).error(), "chunk 0 is empty");
}

}  // namespace
}  // namespace tavoki
