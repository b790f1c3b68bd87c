#pragma once
// La firma dice quién publicó un manifiesto, no cuándo: sin esto, quien controle el servidor
// podría servir otra vez un parche viejo bien firmado, o el mismo para siempre.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "actualizador/registros.hpp"
#include "actualizador/version_aceptada.hpp"

namespace tavoki {

// Lo que se tolera de reloj adelantado o atrasado antes de dar un manifiesto por caducado.
inline constexpr std::int64_t holgura_caducidad = 3600;

// Nada si el manifiesto, de resumen `digest`, vale para esta carpeta; si no, la frase para el
// jugador. `recordada` es lo que la carpeta aceptó antes; si es de otro canal, no cuenta y vale
// `minima`. `ahora` en segundos UTC.
std::optional<std::string> juzgar_version(const VersionManifiesto& version, std::string_view digest,
                                          const std::optional<VersionAceptada>& recordada,
                                          std::string_view canal, std::uint64_t minima,
                                          std::int64_t ahora);

// "2026-12-17 21:31 UTC"
std::string fecha_utc(std::uint64_t segundos);

}  // namespace tavoki
