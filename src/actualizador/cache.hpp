#pragma once
// El índice local ".tavo-cache.json": tamaño, hora y digest de cada archivo cuando se
// supo su digest, para no volver a leer lo que no ha cambiado.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "actualizador/carpeta.hpp"

namespace tavoki {

struct EntradaCache {
    EstadoArchivo estado;
    std::string digest;
    bool operator==(const EntradaCache&) const = default;
};

using Cache = std::unordered_map<std::string, EntradaCache>;

inline constexpr const char* nombre_cache = ".tavo-cache.json";
inline constexpr const char* nombre_cache_temporal = ".tavo-cache.json.tmp";

// Todo o nada: cualquier defecto del formato da una caché vacía.
Cache leer_cache(std::string_view texto);
std::string escribir_cache(const Cache& cache);
void escribir_cache(const Cache& cache, std::ostream& salida);

Cache cargar_cache(const std::filesystem::path& carpeta);
// El digest guardado si tamaño y hora no han cambiado; nulo si no. Vale mientras no se
// toque la caché.
const std::string* digest_fresco(const Cache& cache, const std::string& path,
                                 const EstadoArchivo& estado);
void anotar(Cache& cache, const std::string& path, EntradaCache entrada);
// Mejor esfuerzo: cualquier fallo se ignora.
void guardar_cache(const std::filesystem::path& carpeta, const Cache& cache);

}  // namespace tavoki
