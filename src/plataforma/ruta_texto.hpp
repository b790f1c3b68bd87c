#pragma once
// Ruta del sistema a partir del texto UTF-8 que manejan la página y el manifiesto, y vuelta.
#include <filesystem>
#include <string>
#include <string_view>

namespace tavoki {

std::filesystem::path ruta_desde_texto(std::string_view utf8);

// Lo que el sistema guarda y no es Unicode válido sale como U+FFFD.
std::string texto_desde_ruta(const std::filesystem::path& ruta);

}  // namespace tavoki
