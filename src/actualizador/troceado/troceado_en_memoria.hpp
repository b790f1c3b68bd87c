#pragma once
// Trocea y comprime un archivo que cabe en memoria: su índice y su objeto. Para archivos
// pequeños, las pruebas y las semillas; la publicación irá por bloques con las mismas piezas.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "actualizador/troceado/codec_trozo.hpp"
#include "actualizador/troceado/indice_troceado.hpp"

namespace tavoki {

struct ArchivoTroceado {
    IndiceTroceado indice;
    std::vector<unsigned char> objeto;
};

std::expected<ArchivoTroceado, std::string> trocear_en_memoria(std::span<const unsigned char> datos,
                                                               int nivel = nivel_compresion_trozos);

}  // namespace tavoki
