#pragma once
// Un archivo del plan: reanudable desde su archivo temporal (ruta_temporal.hpp), verificado y
// colocado de un renombrado.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "actualizador/ajustes.hpp"
#include "actualizador/cliente_http.hpp"
#include "actualizador/fin_anticipado.hpp"
#include "actualizador/registros.hpp"

namespace tavoki {

// Lo que aún falta en disco para el archivo: su tamaño menos lo que su temporal ya tiene.
std::uint64_t bytes_por_bajar(const ArchivoRemoto& archivo, const std::filesystem::path& temporal);

// Éxito o el mensaje del último intento fallido. Nunca lanza. Con `control` (el de una
// actualización), un parche nuevo publicado o el disco lleno acaban sus intentos, y los de
// los demás archivos, con un solo mensaje.
std::expected<void, std::string> descargar_archivo(ClienteHttp& cliente, const std::string& dir,
                                                   const ArchivoRemoto& archivo,
                                                   const AjustesDescarga& ajustes,
                                                   ControlDescarga* control = nullptr);

}  // namespace tavoki
