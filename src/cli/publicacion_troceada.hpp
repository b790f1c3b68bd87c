#pragma once
// La forma troceada de un parche publicado: por archivo, su objeto (los marcos zstd de sus
// trozos) en OUT/objects/<aa>/<sha256>.zst y su índice en OUT/objects/<bb>/<sha256>.idx,
// nombrados por su contenido y nunca reescritos ni borrados.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actualizador/registros.hpp"
#include "actualizador/troceado/codec_trozo.hpp"

namespace tavoki {

// Los niveles de zstd que acepta `--level`: por encima de 19 zstd sólo agranda la ventana, que
// un trozo de 256 KiB no llega a usar.
inline constexpr int nivel_minimo_trozos = 1;
inline constexpr int nivel_maximo_trozos = 19;

struct AvanceTroceado {
    std::uint64_t archivos_hechos = 0;
    std::uint64_t archivos = 0;  // los que se cortan ahora, no los que ya estaban
    std::uint64_t bytes_hechos = 0;
    std::uint64_t bytes = 0;
};

struct AjustesTroceado {
    int nivel = nivel_compresion_trozos;
    unsigned hilos = 0;  // 0: los núcleos de la máquina
    // Cada segundo mientras se corta, desde el hilo que publica.
    std::function<void(const AvanceTroceado&)> al_avanzar;
};

struct ObjetoPreparado {
    std::filesystem::path preparado;
    std::filesystem::path final;
};

std::filesystem::path ruta_objeto(const std::filesystem::path& destino, std::string_view digest,
                                  std::string_view extension);

// Da a cada uno de `archivos` su `index` y su `object`: los de `previo` (el manifiesto que OUT
// ya publica) si su digest no cambió y su índice y su objeto siguen en OUT con sus tamaños; si
// no, los corta y comprime ahora en `preparacion`, repartidos entre hilos. Devuelve lo que hay
// que poner en su sitio con poner_objetos. El nivel ya viene comprobado (publicar lo mira antes
// de tocar OUT).
std::expected<std::vector<ObjetoPreparado>, std::string> preparar_troceado(
    const std::filesystem::path& origen, const std::filesystem::path& destino,
    const std::filesystem::path& preparacion, std::vector<ArchivoRemoto>& archivos,
    const std::optional<Manifiesto>& previo, const AjustesTroceado& ajustes);

// Crea antes todas las carpetas (un fallo ahí no deja nada movido) y luego renombra; lo que ya
// está con ese nombre y ese tamaño no se reescribe: una caché que lo guarda sigue valiendo.
std::expected<void, std::string> poner_objetos(const std::vector<ObjetoPreparado>& preparados);

}  // namespace tavoki
