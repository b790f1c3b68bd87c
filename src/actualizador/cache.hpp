#pragma once
// El índice local ".tavo-cache.json": tamaño, hora y digest de cada archivo cuando se
// supo su digest, para no volver a leer lo que no ha cambiado.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actualizador/carpeta.hpp"

namespace tavoki {

struct EntradaCache {
    EstadoArchivo estado;
    std::string digest;
    bool operator==(const EntradaCache&) const = default;
};

// Mapa de path a entrada. Una comprobación normal lee el índice entero y lo vuelve a escribir:
// lo leído se queda en un solo bloque de texto al que apuntan los miembros, sin una reserva de
// memoria por cadena; sólo lo anotado después tiene cadenas propias.
class Cache {
  public:
    struct Miembro {
        std::string_view path;
        EstadoArchivo estado;
        std::string_view digest;
    };

    Cache() = default;
    Cache(std::initializer_list<std::pair<std::string_view, EntradaCache>> miembros);
    Cache(const Cache& otra);
    Cache& operator=(const Cache& otra);
    Cache(Cache&&) = default;
    Cache& operator=(Cache&&) = default;

    std::size_t size() const { return miembros_.size(); }
    bool empty() const { return miembros_.empty(); }
    // En el orden en que se leyeron o se anotaron por primera vez.
    const std::vector<Miembro>& miembros() const { return miembros_; }
    const Miembro* buscar(std::string_view path) const;
    // Igual, probando antes el miembro de la posición `pista`, que pasa a la siguiente del
    // hallado: quien pide los paths en el orden del archivo no calcula ningún hash.
    const Miembro* buscar(std::string_view path, std::size_t& pista) const;
    // Sustituye la entrada que hubiera con ese path.
    void anotar(std::string_view path, EntradaCache entrada);
    void reservar(std::size_t miembros);
    bool operator==(const Cache& otra) const;

  private:
    friend class LectorCache;
    // La casilla del índice que lleva ese path, o la libre donde iría.
    std::size_t hueco(std::string_view path) const;
    // El miembro de ese path y si es nuevo; uno nuevo señala `path` tal cual y no tiene
    // estado ni digest.
    std::pair<Miembro&, bool> miembro(std::string_view path);

    std::unique_ptr<char[]> texto_;
    std::deque<std::string> propias_;  // no se mueven al crecer: los miembros las señalan
    std::vector<Miembro> miembros_;
    std::vector<std::uint32_t> indice_;  // posición + 1 en miembros_; 0, libre
};

inline constexpr const char* nombre_cache = ".tavo-cache.json";
inline constexpr const char* nombre_cache_temporal = ".tavo-cache.json.tmp";

// Todo o nada: cualquier defecto del formato da una caché vacía.
Cache leer_cache(std::string_view texto);
std::string escribir_cache(const Cache& cache);
// Por trozos de unos 64 KiB a `salida`, que devuelve false para detenerse; false si se detuvo.
bool escribir_cache(const Cache& cache, const std::function<bool(std::string_view)>& salida);

Cache cargar_cache(const std::filesystem::path& carpeta);
// El digest guardado si tamaño y hora no han cambiado; nada si no. Vale mientras no se toque
// la caché.
std::optional<std::string_view> digest_fresco(const Cache& cache, std::string_view path,
                                              const EstadoArchivo& estado);
// Con la `pista` de Cache::buscar, para quien recorre muchos paths seguidos.
std::optional<std::string_view> digest_fresco(const Cache& cache, std::string_view path,
                                              const EstadoArchivo& estado, std::size_t& pista);
// Mejor esfuerzo: cualquier fallo se ignora.
void guardar_cache(const std::filesystem::path& carpeta, const Cache& cache);

}  // namespace tavoki
