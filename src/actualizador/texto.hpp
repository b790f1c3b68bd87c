#pragma once
// Texto UTF-8 de fuera (nombres de archivo, rutas del sistema) convertido a texto válido.
#include <filesystem>
#include <string>
#include <string_view>

namespace tavoki {

// Cada parte que no es UTF-8 válido pasa a U+FFFD.
std::string utf8_reparado(std::string_view bytes);
void anadir_utf8_reparado(std::string& salida, std::string_view bytes);

// Minúsculas según la tabla de Unicode (no sólo ASCII).
std::string minusculas(std::string_view utf8);

// Ruta del sistema a partir del texto UTF-8 que manejan la página y el manifiesto, y vuelta.
std::filesystem::path ruta_desde_texto(std::string_view utf8);
std::string texto_desde_ruta(const std::filesystem::path& ruta);

}  // namespace tavoki
