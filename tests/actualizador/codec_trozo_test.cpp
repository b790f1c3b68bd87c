/*
 * Checks that a chunk survives compression and decompression intact, and that the decompressor
 * rejects a frame that does not match its index entry. Valid and faulty frames are built by hand
 * with zstd, and describir supplies the lengths and the id they are judged against. Destinations
 * are larger than the chunk and filled with 0xaa, so that a write past the declared length is
 * noticed. The same decompressor goes through all the cases of a test, which also shows that a
 * rejection does not spoil the next call.
 */
#include "actualizador/troceado/codec_trozo.hpp"

#include <gtest/gtest.h>
#include <zstd.h>

#include <string>

#include "actualizador/troceado/id_trozo.hpp"
#include "apoyo/datos_troceado.hpp"

namespace tavoki {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes texto(std::size_t largo) {
    Bytes datos(largo);
    const std::string frase = "the quick brown fox jumps over the lazy dog; ";
    // Repeats the phrase but alters it by blocks of 4096 bytes: the first is left as it is, the
    // second is XORed with 1, the third with 2, and the fourth is plain again. It compresses very
    // well without being one single repetition.
    for (std::size_t i = 0; i < largo; ++i) datos[i] = frase[i % frase.size()] ^ (i / 4096 % 3);
    return datos;
}

// Un marco hecho a mano, con o sin el largo en su cabecera (zstd decodifica los dos).
Bytes marco_zstd(const Bytes& claro, bool con_largo) {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    // With the size left out of the header, the decompressor cannot compare it in advance and has
    // to find the excess or the shortfall while decoding.
    ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, con_largo ? 1 : 0);
    // ZSTD_compressBound gives the worst case, so a single call has room for the whole frame. The
    // buffer is cut to the real size afterwards.
    Bytes salida(ZSTD_compressBound(claro.size()));
    const std::size_t n =
        ZSTD_compress2(c, salida.data(), salida.size(), claro.data(), claro.size());
    ZSTD_freeCCtx(c);
    EXPECT_FALSE(ZSTD_isError(n));
    salida.resize(n);
    return salida;
}

// The id is computed from the clear bytes and not from the frame, so it can only be checked once
// the chunk has been decompressed.
TrozoIndice describir(const Bytes& claro, const Bytes& marco) {
    return {static_cast<std::uint32_t>(claro.size()), static_cast<std::uint32_t>(marco.size()),
            id_trozo(claro).value()};
}

TEST(CodecTrozo, a_chunk_comes_back_byte_for_byte_and_nothing_past_it_is_written) {
    CompresorTrozos compresor;
    DescompresorTrozos descompresor;
    // Text that compresses well, pseudorandom bytes that hardly compress, and a chunk of a single
    // byte.
    for (const Bytes& claro : {texto(65536), prueba::pseudoaleatorio(100000, 5), Bytes{7}}) {
        Bytes objeto = {1, 2, 3};  // el marco se añade detrás de lo que haya
        const auto largo = compresor.comprimir(claro, objeto);
        ASSERT_TRUE(largo) << largo.error();
        // The value returned counts only the new frame, not the 3 bytes that were already in the
        // object.
        ASSERT_EQ(objeto.size(), 3 + *largo);
        const Bytes marco(objeto.begin() + 3, objeto.end());

        Bytes destino(claro.size() + 64, 0xaa);
        const auto hecho = descompresor.descomprimir(0, describir(claro, marco), marco, destino);
        ASSERT_TRUE(hecho) << hecho.error();
        EXPECT_TRUE(std::equal(claro.begin(), claro.end(), destino.begin()));
        EXPECT_EQ(Bytes(destino.begin() + claro.size(), destino.end()), Bytes(64, 0xaa));
    }
    // El texto se comprime de verdad.
    Bytes marco;
    EXPECT_LT(compresor.comprimir(texto(65536), marco).value(), 65536u / 10);
}

TEST(CodecTrozo, refuses_every_frame_that_is_not_exactly_the_chunk) {
    const Bytes claro = texto(65536);
    const Bytes bueno = marco_zstd(claro, true);
    const TrozoIndice trozo = describir(claro, bueno);
    // Its first 65536 bytes are exactly the right chunk. A decompressor that simply stopped at the
    // declared length would find a matching id, so the excess itself has to be detected.
    const Bytes doble = [&] {
        Bytes d = claro;
        d.insert(d.end(), claro.begin(), claro.end());
        return d;
    }();
    const Bytes mitad(claro.begin(), claro.begin() + claro.size() / 2);
    auto mas = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    Bytes cuerpo_roto = bueno;
    // Damages one byte in the middle of the frame. Where decoding notices it depends on the data,
    // so the expected error is only the prefix "chunk 12 ".
    cuerpo_roto[cuerpo_roto.size() / 2] ^= 0x5a;
    const Bytes saltable = {0x50, 0x2a, 0x4d, 0x18, 0, 0, 0, 0};  // marco "skippable" vacío
    TrozoIndice otro_id = trozo;
    // Changes a single bit of the id and leaves the frame and both lengths correct, so only the
    // comparison of ids can reject it.
    otro_id.id[0] ^= 1;

    struct Caso {
        const char* nombre;
        Bytes marco;
        TrozoIndice trozo;  // largo_comprimido se ajusta al marco salvo en "index length"
        std::string error;
    };
    // The number 12 is the first argument of descomprimir and must appear in the messages. In "two
    // frames" the second one is valid, and plain ZSTD_decompress would decode both in a row, but
    // here a chunk is one frame and the rest counts as leftover bytes.
    const Caso casos[] = {
        {"bomb", marco_zstd(doble, true), trozo,
         "chunk 12 decompresses past its declared 65536 bytes"},
        {"bomb without a declared size", marco_zstd(doble, false), trozo,
         "chunk 12 decompresses past its declared 65536 bytes"},
        {"short", marco_zstd(mitad, true), trozo,
         "chunk 12 decompresses to 32768 bytes, not its declared 65536"},
        {"short without a declared size", marco_zstd(mitad, false), trozo,
         "chunk 12 decompresses to 32768 bytes, not its declared 65536"},
        {"trailing garbage", mas(bueno, {1, 2, 3}), trozo, "chunk 12 has 3 bytes after its frame"},
        {"two frames", mas(bueno, bueno), trozo,
         "chunk 12 has " + std::to_string(bueno.size()) + " bytes after its frame"},
        {"garbage", prueba::pseudoaleatorio(500, 3), trozo, "chunk 12 is not a zstd frame"},
        {"truncated frame", Bytes(bueno.begin(), bueno.end() - 4), trozo,
         "chunk 12 is not a zstd frame"},
        {"empty", {}, trozo, "chunk 12 is not a zstd frame"},
        {"skippable frame", saltable, trozo, "chunk 12 decompresses to 0 bytes"},
        {"corrupt body", cuerpo_roto, trozo, "chunk 12 "},
        {"another chunk's id", bueno, otro_id, "chunk 12 does not match its id"},
    };
    DescompresorTrozos descompresor;
    for (auto caso : casos) {
        // Matches the index to each frame, so that the rejection comes from the contents and not
        // from a compressed length that differs.
        caso.trozo.largo_comprimido = static_cast<std::uint32_t>(caso.marco.size());
        Bytes destino(claro.size() + 64, 0xaa);
        const auto hecho = descompresor.descomprimir(12, caso.trozo, caso.marco, destino);
        ASSERT_FALSE(hecho) << caso.nombre;
        // Compares only the beginning, since some of the expected texts are a prefix of the full
        // message.
        EXPECT_TRUE(hecho.error().starts_with(caso.error)) << caso.nombre << ": " << hecho.error();
        // Acotado: nada se escribe tras el largo declarado, pase lo que pase.
        EXPECT_EQ(Bytes(destino.begin() + claro.size(), destino.end()), Bytes(64, 0xaa))
            << caso.nombre;
    }

    TrozoIndice otro_largo = trozo;
    // The opposite situation: the frame is good and the index is off by one byte, and the message
    // must give both figures.
    otro_largo.largo_comprimido += 1;
    Bytes destino(claro.size());
    EXPECT_EQ(descompresor.descomprimir(12, otro_largo, bueno, destino).error(),
              "chunk 12's frame is " + std::to_string(bueno.size()) + " bytes, its index says " +
                  std::to_string(bueno.size() + 1));
    // One byte less than the declared length: a correct frame is also refused when the destination
    // cannot hold the chunk.
    Bytes corto(claro.size() - 1);
    EXPECT_FALSE(descompresor.descomprimir(12, trozo, bueno, corto));
    // Tras tantos rechazos, el mismo descompresor sigue sirviendo.
    EXPECT_TRUE(descompresor.descomprimir(12, trozo, bueno, destino));
}

}  // namespace
}  // namespace tavoki
