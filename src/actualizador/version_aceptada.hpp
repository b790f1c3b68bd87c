#pragma once
// Lo que una carpeta del cliente recuerda del último manifiesto firmado que aceptó:
// ".tavo-version.json" en su raíz, junto a la caché. Sin él no hay con qué rechazar un
// manifiesto viejo servido otra vez.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tavoki {

inline constexpr const char* nombre_version = ".tavo-version.json";
inline constexpr const char* nombre_version_temporal = ".tavo-version.json.tmp";

struct VersionAceptada {
    std::uint64_t sequence = 0;
    std::string channel;
    std::string digest;  // SHA-256 de los bytes del manifiesto, en hexadecimal
    bool operator==(const VersionAceptada&) const = default;
};

// Nada si falta o no se puede leer: entonces vale el mínimo de la compilación.
std::optional<VersionAceptada> leer_version_aceptada(const std::filesystem::path& carpeta);

// Temporal, volcado a disco y renombrado: tras un corte de luz queda la vieja o la nueva. El
// error es el texto del sistema operativo.
std::expected<void, std::string> guardar_version_aceptada(const std::filesystem::path& carpeta,
                                                          const VersionAceptada& version);

}  // namespace tavoki
