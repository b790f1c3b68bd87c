#pragma once
// Un archivo del plan: reanudable desde su ".part", verificado y colocado de un renombrado.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "actualizador/ajustes.hpp"
#include "actualizador/cliente_http.hpp"
#include "actualizador/registros.hpp"

namespace tavoki {

// "pack.dat" + "0a1b2c3d..." -> "pack.dat.0a1b2c3d.part"; "readme" -> "readme..0a1b2c3d.part".
std::filesystem::path ruta_temporal(const std::filesystem::path& destino, std::string_view sha256);

// Éxito o el mensaje del último intento fallido. Nunca lanza.
std::expected<void, std::string> descargar_archivo(ClienteHttp& cliente, const std::string& dir,
                                                   const ArchivoRemoto& archivo,
                                                   const AjustesDescarga& ajustes);

}  // namespace tavoki
