/*
 * Compresses and decompresses chunks as separate zstd frames, with one context per object that is
 * reused from call to call. The compressor appends each frame to the caller's buffer and returns
 * its length. The decompressor checks sizes and frame structure against the index entry before
 * decompressing, and afterwards the exact length and the id of the content. Failures come back as
 * text, including a context that could not be created.
 */
#include "actualizador/troceado/codec_trozo.hpp"

#include <zstd.h>
#include <zstd_errors.h>

#include "actualizador/troceado/id_trozo.hpp"
#include "actualizador/troceado/mensaje.hpp"

namespace tavoki {

namespace {

// The members keep the contexts as void*, and these two functions give them back their zstd type.
ZSTD_CCtx* cctx(void* contexto) {
    return static_cast<ZSTD_CCtx*>(contexto);
}
ZSTD_DCtx* dctx(void* contexto) {
    return static_cast<ZSTD_DCtx*>(contexto);
}

}  // namespace

// The creation may return null; comprimir checks that on each call, since a constructor has no
// result to report it with.
CompresorTrozos::CompresorTrozos(int nivel) : contexto_(ZSTD_createCCtx()), nivel_(nivel) {}

CompresorTrozos::~CompresorTrozos() {
    // zstd accepts null here, so an object whose context was not created is destroyed without a
    // special case.
    ZSTD_freeCCtx(cctx(contexto_));
}

std::expected<std::uint32_t, std::string> CompresorTrozos::comprimir(
    std::span<const unsigned char> claro, std::vector<unsigned char>& salida) {
    if (contexto_ == nullptr) return std::unexpected(std::string("zstd: out of memory"));
    auto* c = cctx(contexto_);
    // Parámetros fijos en cada marco: el contexto se reutiliza y no debe arrastrar otros.
    ZSTD_CCtx_reset(c, ZSTD_reset_session_and_parameters);
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, nivel_);
    // Writes the clear length in the frame header, where descomprimir reads it to reject an
    // oversized chunk early.
    ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 1);
    // The frame carries no checksum of its own; the comparison with the chunk id in descomprimir
    // covers the content.
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 0);
    ZSTD_CCtx_setParameter(c, ZSTD_c_dictIDFlag, 0);

    const std::size_t antes = salida.size();
    // Makes room for the worst case behind what salida already holds. The resize may move the
    // memory, so the pointer is taken after it.
    salida.resize(antes + ZSTD_compressBound(claro.size()));
    const std::size_t escritos =
        ZSTD_compress2(c, salida.data() + antes, salida.size() - antes, claro.data(), claro.size());
    if (ZSTD_isError(escritos)) {
        // On failure the buffer returns to its earlier length, with the previous frames intact.
        salida.resize(antes);
        return std::unexpected(mensaje("zstd: ", ZSTD_getErrorName(escritos)));
    }
    // Cuts off the unused room: with 100 bytes before and a frame of 40, it ends at 140.
    salida.resize(antes + escritos);
    return static_cast<std::uint32_t>(escritos);
}

DescompresorTrozos::DescompresorTrozos() : contexto_(ZSTD_createDCtx()) {}

DescompresorTrozos::~DescompresorTrozos() {
    ZSTD_freeDCtx(dctx(contexto_));
}

std::expected<void, std::string> DescompresorTrozos::descomprimir(
    std::uint64_t numero, const TrozoIndice& trozo, std::span<const unsigned char> marco,
    std::span<unsigned char> destino) {
    using std::unexpected;
    const std::uint64_t largo = trozo.largo_claro;
    if (contexto_ == nullptr) return unexpected(std::string("zstd: out of memory"));
    // A larger destination is accepted; just its first largo bytes are used.
    if (destino.size() < largo)
        return unexpected(
            mensaje("chunk ", numero, " needs ", largo, " bytes, the buffer has ", destino.size()));
    if (marco.size() != trozo.largo_comprimido)
        return unexpected(mensaje("chunk ", numero, "'s frame is ", marco.size(),
                                  " bytes, its index says ", trozo.largo_comprimido));

    // Un solo marco y nada detrás: zstd leería seguidos varios marcos, o basura tras el primero.
    const std::size_t largo_marco = ZSTD_findFrameCompressedSize(marco.data(), marco.size());
    if (ZSTD_isError(largo_marco))
        return unexpected(mensaje("chunk ", numero, " is not a zstd frame (",
                                  ZSTD_getErrorName(largo_marco), ")"));
    // A chunk of 50 bytes whose frame ends at 42 is rejected here for the 8 left over.
    if (largo_marco != marco.size())
        return unexpected(mensaje("chunk ", numero, " has ", marco.size() - largo_marco,
                                  " bytes after its frame"));
    // Lo que declara la cabecera se mira antes de descomprimir nada.
    const unsigned long long declarado = ZSTD_getFrameContentSize(marco.data(), marco.size());
    if (declarado == ZSTD_CONTENTSIZE_ERROR)
        return unexpected(mensaje("chunk ", numero, " is not a zstd frame"));
    // An unknown size is let through, because the capacity given to zstd still limits the output.
    // A declared size that is too small is caught later, by the exact length check.
    if (declarado != ZSTD_CONTENTSIZE_UNKNOWN && declarado > largo)
        return unexpected(
            mensaje("chunk ", numero, " decompresses past its declared ", largo, " bytes"));

    // De una vez, directo al destino acotado: zstd para en su final, sin ventana aparte.
    const std::size_t salidos =
        ZSTD_decompressDCtx(dctx(contexto_), destino.data(), largo, marco.data(), marco.size());
    if (ZSTD_isError(salidos)) {
        // Told apart from corruption: the frame held more than largo bytes, which can come to
        // light here when its header declared no size.
        if (ZSTD_getErrorCode(salidos) == ZSTD_error_dstSize_tooSmall)
            return unexpected(
                mensaje("chunk ", numero, " decompresses past its declared ", largo, " bytes"));
        return unexpected(
            mensaje("chunk ", numero, " is corrupt (", ZSTD_getErrorName(salidos), ")"));
    }
    if (salidos != largo)
        return unexpected(mensaje("chunk ", numero, " decompresses to ", salidos,
                                  " bytes, not its declared ", largo));

    // The id is computed over the clear bytes. By now destino has been written, so after an error
    // the caller must not use its contents.
    auto id = id_trozo(destino.first(largo));
    if (!id) return unexpected(id.error());
    if (*id != trozo.id) return unexpected(mensaje("chunk ", numero, " does not match its id"));
    return {};
}

}  // namespace tavoki
