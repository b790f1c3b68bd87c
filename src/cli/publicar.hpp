#pragma once
// Publica un cliente: OUT/manifest.json y OUT/files/<path>, un árbol que sirve cualquier
// servidor HTTPS estático bajo "/patch".
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "actualizador/registros.hpp"
#include "plataforma/firma_p256.hpp"

namespace tavoki {

// Sin `generado`, la hora UTC actual "YYYY-MM-DDTHH:MM:SSZ". Con `clave`, también
// OUT/manifest.json.sig, puesta antes que el manifiesto: quien vea el manifiesto nuevo ya
// encuentra su firma. Un fallo nunca deja un manifest.json a medio escribir.
std::expected<Manifiesto, std::string> publicar(const std::filesystem::path& origen,
                                                const std::filesystem::path& destino,
                                                const std::optional<std::string>& generado,
                                                const std::optional<ClavePrivadaP256>& clave);

std::string escribir_manifiesto(const Manifiesto& manifiesto);

}  // namespace tavoki
