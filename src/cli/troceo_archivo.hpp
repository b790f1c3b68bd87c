#pragma once
// Un archivo del cliente en su forma troceada: cortado por el contenido, cada trozo comprimido
// aparte, leído por bloques de 1 MiB (la memoria no crece con el archivo).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "actualizador/troceado/codec_trozo.hpp"

namespace tavoki {

struct ArchivoTroceadoEscrito {
    std::string indice;  // SHA-256 del índice, en hexadecimal: su nombre publicado
    std::string objeto;  // SHA-256 del objeto
    std::uint64_t tamano_indice = 0;
    std::uint64_t tamano_objeto = 0;
};

// Escribe el objeto de `origen` en `objeto` y su índice en `indice`, desde cero y volcados a
// disco. Falla si lo leído no tiene `digest` y `tamano`: un origen que cambia a mitad de la
// publicación no sale. `al_leer` recibe cuántos bytes trae cada bloque.
std::expected<ArchivoTroceadoEscrito, std::string> trocear_archivo(
    const std::filesystem::path& origen, std::string_view digest, std::uint64_t tamano,
    const std::filesystem::path& objeto, const std::filesystem::path& indice,
    CompresorTrozos& compresor, const std::function<void(std::uint64_t)>& al_leer);

}  // namespace tavoki
