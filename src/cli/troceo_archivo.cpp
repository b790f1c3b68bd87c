/*
 * Cuts a file into content-defined chunks, compresses each one on its own and writes the results
 * one after another as a single object, followed by an index that describes them. Each block read
 * feeds the hash of the source and then the cutter, which decides where Trozos closes the open
 * chunk. Closing adds a frame to the object, to the object's hash and to the index, so the three
 * stay in the same order. The index is written only once the source has matched its expected
 * digest and size.
 */
#include "cli/troceo_archivo.hpp"

#include <span>
#include <vector>

#include "actualizador/hexadecimal.hpp"
#include "actualizador/troceado/cortador_contenido.hpp"
#include "actualizador/troceado/id_trozo.hpp"
#include "actualizador/troceado/indice_troceado.hpp"
#include "plataforma/archivo_escritura.hpp"
#include "plataforma/archivo_lectura.hpp"
#include "plataforma/sha256.hpp"

namespace tavoki {
namespace {

using Hecho = std::expected<void, std::string>;

std::string_view como_texto(std::span<const unsigned char> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Escribe `bytes` en `ruta` desde cero y los vuelca: se renombran después.
Hecho escribir_volcado(const std::filesystem::path& ruta, std::span<const unsigned char> bytes) {
    // Each step runs only if the one before it succeeded, so the error returned is the first that
    // happened.
    ArchivoEscritura archivo;
    auto hecho = archivo.abrir(ruta, Apertura::desde_cero);
    if (hecho) hecho = archivo.escribir(como_texto(bytes));
    if (hecho) hecho = archivo.volcar();
    if (hecho) hecho = archivo.terminar();
    return hecho;
}

std::optional<std::string> digest_de(Sha256& sha) {
    auto digest = sha.terminar();
    if (!digest) return std::nullopt;
    return hexadecimal(*digest);
}

// El trozo abierto: sus bytes (copiados, porque puede empezar en un bloque y acabar en otro) y,
// al cerrarlo, su marco al final del objeto.
class Trozos {
  public:
    Trozos(CompresorTrozos& compresor, ArchivoEscritura& objeto)
        : compresor_(compresor), objeto_(objeto) {
        // Room for the largest chunk up front; clearing the buffer later keeps the capacity, so it
        // is reused from chunk to chunk.
        abierto_.reserve(parametros_troceado.maximo);
    }

    void anadir(std::span<const unsigned char> bytes) {
        abierto_.insert(abierto_.end(), bytes.begin(), bytes.end());
    }

    // The id comes from the uncompressed bytes, while the object's hash covers the compressed
    // frames. A chunk of 100000 bytes that compresses to 40000 is listed with both lengths and
    // adds 40000 to the object size. After an error the chunk is still open and the object may be
    // incomplete, so the caller gives up.
    Hecho cerrar() {
        auto id = id_trozo(abierto_);
        if (!id) return std::unexpected(id.error());
        marco_.clear();
        auto largo = compresor_.comprimir(abierto_, marco_);
        if (!largo) return std::unexpected(largo.error());
        sha_objeto_.anadir(marco_);
        if (auto escrito = objeto_.escribir(como_texto(marco_)); !escrito) return escrito;
        indice_.trozos.push_back({static_cast<std::uint32_t>(abierto_.size()), *largo, *id});
        indice_.tamano_objeto += *largo;
        abierto_.clear();
        return {};
    }

    bool hay_abierto() const { return !abierto_.empty(); }
    IndiceTroceado& indice() { return indice_; }
    Sha256& sha_objeto() { return sha_objeto_; }

  private:
    CompresorTrozos& compresor_;
    ArchivoEscritura& objeto_;
    std::vector<unsigned char> abierto_;
    std::vector<unsigned char> marco_;
    IndiceTroceado indice_;
    Sha256 sha_objeto_;
};

}  // namespace

std::expected<ArchivoTroceadoEscrito, std::string> trocear_archivo(
    const std::filesystem::path& origen, std::string_view digest, std::uint64_t tamano,
    const std::filesystem::path& objeto, const std::filesystem::path& indice,
    CompresorTrozos& compresor, const std::function<void(std::uint64_t)>& al_leer) {
    using std::unexpected;
    auto entrada = ArchivoLectura::abrir(origen);
    if (!entrada) return unexpected(std::move(entrada).error());
    ArchivoEscritura salida;
    if (auto abierta = salida.abrir(objeto, Apertura::desde_cero); !abierta)
        return unexpected(abierta.error());

    Sha256 sha_archivo;
    Trozos trozos(compresor, salida);
    if (!sha_archivo.disponible() || !trozos.sha_objeto().disponible())
        return unexpected(std::string("SHA-256 is not available"));
    // Lives outside the loop because a chunk may span several blocks, and the cutter has to carry
    // its position from one to the next.
    CortadorContenido cortador;
    std::vector<unsigned char> bloque(1u << 20);
    std::uint64_t leidos_total = 0;
    for (;;) {
        auto leidos = entrada->leer(bloque);
        if (!leidos) return unexpected(std::move(leidos).error());
        if (*leidos == 0) break;
        auto resto = std::span<const unsigned char>(bloque).first(*leidos);
        sha_archivo.anadir(resto);
        leidos_total += *leidos;
        // A block may hold several cuts. With 1048576 bytes and a cut after 300000, the first turn
        // closes a chunk and the next goes on with the remaining 748576. Bytes after the last cut
        // stay in the open chunk.
        while (!resto.empty()) {
            const auto paso = cortador.avanzar(resto);
            trozos.anadir(resto.first(paso.consumidos));
            resto = resto.subspan(paso.consumidos);
            if (paso.corte)
                if (auto cerrado = trozos.cerrar(); !cerrado) return unexpected(cerrado.error());
        }
        // Receives the size of this block, not the running total; an empty function is allowed.
        if (al_leer) al_leer(*leidos);
    }
    // The end of the file closes the last chunk even without a cut. An empty file has none, so its
    // index lists no chunks.
    if (trozos.hay_abierto())
        if (auto cerrado = trozos.cerrar(); !cerrado) return unexpected(cerrado.error());
    auto cerrada = salida.volcar();
    if (cerrada) cerrada = salida.terminar();
    if (!cerrada) return unexpected(cerrada.error());

    auto leido = digest_de(sha_archivo);
    if (!leido) return unexpected(std::string("SHA-256 failed"));
    // The digests are compared as text, so the caller's must be written exactly as hexadecimal
    // writes it. On a mismatch no index is written.
    if (*leido != digest || leidos_total != tamano)
        return unexpected(std::string("changed while it was being published; publish again"));

    auto& hecho = trozos.indice();
    // Must be set before the index is serialised, since the index's own name is the hash of those
    // bytes.
    hecho.tamano_archivo = leidos_total;
    const auto bytes_indice = escribir_indice(hecho);
    if (auto escrito = escribir_volcado(indice, bytes_indice); !escrito)
        return unexpected(escrito.error());
    Sha256 sha_indice;
    sha_indice.anadir(bytes_indice);
    auto nombre_indice = digest_de(sha_indice);
    auto nombre_objeto = digest_de(trozos.sha_objeto());
    if (!nombre_indice || !nombre_objeto) return unexpected(std::string("SHA-256 failed"));
    return ArchivoTroceadoEscrito{*nombre_indice, *nombre_objeto, bytes_indice.size(),
                                  hecho.tamano_objeto};
}

}  // namespace tavoki
