#pragma once
// El archivo temporal de una descarga, junto a su destino: de él se reanuda, y ni la lista de
// sobrantes ni la publicación lo cuentan como archivo del cliente.
#include <filesystem>
#include <string_view>

namespace tavoki {

inline constexpr std::string_view sufijo_temporal = ".part";

// "pack.dat" + "0a1b2c3d..." -> "pack.dat.0a1b2c3d.part"; "readme" -> "readme..0a1b2c3d.part".
std::filesystem::path ruta_temporal(const std::filesystem::path& destino, std::string_view sha256);

}  // namespace tavoki
