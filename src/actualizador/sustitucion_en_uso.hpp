#pragma once
// El último paso de un archivo que el proceso tiene en uso (el lanzador y, en Windows, su
// WebView2Loader.dll): Windows no deja sustituirlo, pero sí apartarlo. Se aparta con un nombre
// único y oculto en su misma carpeta y el verificado ocupa su sitio; la ruta sólo queda vacía
// entre esos dos renombrados.
#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "plataforma/archivo_en_uso.hpp"
#include "plataforma/archivos.hpp"

namespace tavoki {

inline constexpr std::string_view sufijo_apartado = ".tavo-old";

// ".TavoKI-Launcher.0a1b2c3d4e5f6789.tavo-old" junto a `ruta`: único en cada sustitución, para
// que el apartado de una anterior, aún cargado, nunca estorbe.
std::filesystem::path ruta_apartada(const std::filesystem::path& ruta);

// Si `nombre` (sin carpeta) es el de un apartado: ni sobra en la carpeta ni se publica.
bool es_apartado(std::string_view nombre);

// Aparta `destino` a `apartado` y pone `temporal` en su sitio, con los permisos del que había.
// Si lo segundo falla, el apartado vuelve a su sitio. El error es el del paso que falló.
std::expected<void, ErrorRenombrado> sustituir_en_uso(const std::filesystem::path& temporal,
                                                      const std::filesystem::path& destino,
                                                      const std::filesystem::path& apartado);

// El último paso de cualquier descarga: `destino` se sustituye en uso si es uno de `en_uso`
// (el mismo archivo, no sólo el mismo nombre); si no, de un renombrado.
std::expected<void, ErrorRenombrado> colocar_verificado(
    const std::filesystem::path& temporal, const std::filesystem::path& destino,
    const std::vector<IdentidadArchivo>& en_uso);

// Borra de `carpeta` los apartados que dejaron sustituciones anteriores. Uno que aún está en
// uso (otro lanzador de la misma carpeta) se deja para un arranque posterior.
void limpiar_apartados(const std::filesystem::path& carpeta);

}  // namespace tavoki
