/*
 * Cuts the buffer, then hashes and compresses each chunk in file order, so the index entries and
 * the frames in the object line up. The first error drops the whole result.
 */
#include "actualizador/troceado/troceado_en_memoria.hpp"

#include "actualizador/troceado/cortador_contenido.hpp"
#include "actualizador/troceado/id_trozo.hpp"

namespace tavoki {

std::expected<ArchivoTroceado, std::string> trocear_en_memoria(std::span<const unsigned char> datos,
                                                               int nivel) {
    ArchivoTroceado archivo;
    archivo.indice.tamano_archivo = datos.size();
    CompresorTrozos compresor(nivel);
    for (const auto largo : cortar(datos)) {
        const auto claro = datos.first(largo);
        // The loop's list of lengths was computed once from the full buffer, so moving datos
        // forward does not disturb it.
        datos = datos.subspan(largo);
        auto id = id_trozo(claro);
        if (!id) return std::unexpected(id.error());
        auto comprimido = compresor.comprimir(claro, archivo.objeto);
        if (!comprimido) return std::unexpected(comprimido.error());
        archivo.indice.trozos.push_back({largo, *comprimido, *id});
    }
    archivo.indice.tamano_objeto = archivo.objeto.size();
    return archivo;
}

}  // namespace tavoki
