/*
 * Turns an index into bytes and back. Both directions share one fixed layout, so the offsets read
 * by leer_indice must follow the order in which escribir_indice writes. Writing does not check the
 * values; reading checks the header, then the count against the exact length, and then walks the
 * entries, keeping two running sums that must end on the sizes given in the header. The first
 * check that fails returns its message and no partial index.
 */
#include "actualizador/troceado/indice_troceado.hpp"

#include <zstd.h>

#include <algorithm>

#include "actualizador/troceado/mensaje.hpp"

namespace tavoki {

namespace {

constexpr unsigned char magia[4] = {'T', 'V', 'K', 'I'};

// Writes the low `bytes` bytes of valor, lowest first, and moves posicion past them: 258 in 4
// bytes gives 02 01 00 00. It writes by index and does not grow salida, so the vector must already
// have the room.
void poner(std::vector<unsigned char>& salida, std::size_t& posicion, std::uint64_t valor,
           int bytes) {
    for (int i = 0; i < bytes; ++i)
        salida[posicion++] = static_cast<unsigned char>(valor >> (8 * i));
}

// Rebuilds the number from its last byte down to its first, so 02 01 00 00 gives 258 again. The
// caller must have checked that desde + largo lies within bytes; a largo over 8 would not fit the
// result.
std::uint64_t tomar(std::span<const unsigned char> bytes, std::size_t desde, int largo) {
    std::uint64_t valor = 0;
    for (int i = largo - 1; i >= 0; --i) valor = (valor << 8) | bytes[desde + i];
    return valor;
}

}  // namespace

// Del tamaño justo desde el principio y escrito por posición (insert hace que el gcc 12 de
// mingw avise en falso con -O3).
std::vector<unsigned char> escribir_indice(const IndiceTroceado& indice) {
    // Two chunks give 36 + 2 * 40 = 116 bytes. A field added below needs its bytes added to these
    // constants too, or the writes run past the end.
    std::vector<unsigned char> salida(cabecera_indice + bytes_por_trozo * indice.trozos.size());
    std::size_t posicion = 0;
    for (unsigned char byte : magia) salida[posicion++] = byte;
    poner(salida, posicion, version_indice, 4);
    poner(salida, posicion, indice.parametros, 4);
    poner(salida, posicion, indice.tamano_archivo, 8);
    poner(salida, posicion, indice.tamano_objeto, 8);
    poner(salida, posicion, indice.trozos.size(), 8);
    for (const auto& trozo : indice.trozos) {
        poner(salida, posicion, trozo.largo_claro, 4);
        poner(salida, posicion, trozo.largo_comprimido, 4);
        for (unsigned char byte : trozo.id) salida[posicion++] = byte;
    }
    return salida;
}

std::expected<IndiceTroceado, std::string> leer_indice(std::span<const unsigned char> bytes) {
    using std::unexpected;
    const auto& par = parametros_troceado;
    if (bytes.size() < cabecera_indice)
        return unexpected(mensaje("chunk index truncated: ", bytes.size(),
                                  " bytes, its header alone is ", cabecera_indice));
    if (!std::equal(std::begin(magia), std::end(magia), bytes.begin()))
        return unexpected(std::string("not a chunk index (bad magic)"));
    if (auto version = tomar(bytes, 4, 4); version != version_indice)
        return unexpected(mensaje("chunk index version ", version, " is not supported"));

    IndiceTroceado indice;
    indice.parametros = static_cast<std::uint32_t>(tomar(bytes, 8, 4));
    if (indice.parametros != par.id)
        return unexpected(
            mensaje("chunk index made with unknown chunking parameters ", indice.parametros));
    indice.tamano_archivo = tomar(bytes, 12, 8);
    indice.tamano_objeto = tomar(bytes, 20, 8);
    const std::uint64_t cuantos = tomar(bytes, 28, 8);
    // Todo trozo salvo el último llega al mínimo: más no caben en el archivo.
    const std::uint64_t tope = indice.tamano_archivo / par.minimo + 1;
    // The division drops the remainder and the + 1 makes room for it: 40000 / 16384 gives 2, so up
    // to 3 chunks, two of 16384 bytes and a last one of 7232.
    if (cuantos > tope)
        return unexpected(mensaje("chunk index lists ", cuantos, " chunks, more than a file of ",
                                  indice.tamano_archivo, " bytes can need (", tope, ")"));
    const std::uint64_t cuerpo = bytes.size() - cabecera_indice;
    // Dividing the room instead of multiplying the count keeps a huge cuantos from overflowing.
    // Once this passes, the product in the next check is at most cuerpo.
    if (cuerpo / bytes_por_trozo < cuantos)
        return unexpected(mensaje("chunk index truncated: ", cuantos, " chunks listed, room for ",
                                  cuerpo / bytes_por_trozo));
    if (cuerpo != cuantos * bytes_por_trozo)
        return unexpected(mensaje("chunk index has ", cuerpo - cuantos * bytes_por_trozo,
                                  " bytes after its last chunk"));

    // The count now matches the bytes received, so the memory taken here stays in proportion to
    // the input.
    indice.trozos.resize(cuantos);
    std::uint64_t claro = 0;
    std::uint64_t comprimido = 0;
    for (std::uint64_t i = 0; i < cuantos; ++i) {
        const std::size_t desde = cabecera_indice + i * bytes_por_trozo;
        auto& trozo = indice.trozos[i];
        trozo.largo_claro = static_cast<std::uint32_t>(tomar(bytes, desde, 4));
        trozo.largo_comprimido = static_cast<std::uint32_t>(tomar(bytes, desde + 4, 4));
        std::copy_n(bytes.begin() + desde + 8, trozo.id.size(), trozo.id.begin());

        if (trozo.largo_claro == 0) return unexpected(mensaje("chunk ", i, " is empty"));
        if (trozo.largo_claro > par.maximo)
            return unexpected(mensaje("chunk ", i, " is ", trozo.largo_claro,
                                      " bytes, over the maximum of ", par.maximo));
        if (trozo.largo_claro < par.minimo && i + 1 < cuantos)
            return unexpected(mensaje("chunk ", i, " is ", trozo.largo_claro,
                                      " bytes, under the minimum of ", par.minimo,
                                      ", and not the last"));
        // This is zstd's worst case for a chunk of this length. A zstd frame has at least its
        // header, so a length of zero is refused as well.
        const std::uint64_t cota = ZSTD_COMPRESSBOUND(trozo.largo_claro);
        if (trozo.largo_comprimido == 0 || trozo.largo_comprimido > cota)
            return unexpected(mensaje("chunk ", i, " compresses to ", trozo.largo_comprimido,
                                      " bytes, outside zstd's bound of ", cota, " for its ",
                                      trozo.largo_claro, " bytes"));
        // Sin desbordar: se compara con lo que queda antes de sumar.
        if (trozo.largo_claro > indice.tamano_archivo - claro)
            return unexpected(
                mensaje("chunk lengths add up past the file's ", indice.tamano_archivo, " bytes"));
        // Earlier turns kept comprimido within tamano_objeto, so this subtraction cannot wrap; the
        // same holds for claro above.
        if (trozo.largo_comprimido > indice.tamano_objeto - comprimido)
            return unexpected(mensaje("compressed chunk lengths add up past the object's ",
                                      indice.tamano_objeto, " bytes"));
        claro += trozo.largo_claro;
        comprimido += trozo.largo_comprimido;
    }
    // The loop refuses sums that run over; this catches those that fall short. An empty file
    // passes with no chunks and both sizes at zero.
    if (claro != indice.tamano_archivo)
        return unexpected(mensaje("chunk lengths add up to ", claro, " bytes, not the file's ",
                                  indice.tamano_archivo));
    if (comprimido != indice.tamano_objeto)
        return unexpected(mensaje("compressed chunk lengths add up to ", comprimido,
                                  " bytes, not the object's ", indice.tamano_objeto));
    return indice;
}

}  // namespace tavoki
