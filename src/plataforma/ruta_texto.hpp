#pragma once
// Ruta del sistema a partir del texto UTF-8 que manejan la página y el manifiesto, y vuelta.
#include <filesystem>
#include <string>
#include <string_view>

namespace tavoki {

std::filesystem::path ruta_desde_texto(std::string_view utf8);

// Lo que el sistema guarda y no es Unicode válido sale como U+FFFD.
std::string texto_desde_ruta(const std::filesystem::path& ruta);

// Un nombre tal como lo da el sistema (bytes en POSIX, UTF-16 en Windows): el que abre el
// archivo, aunque no sea Unicode válido.
using NombreSistema = std::basic_string_view<std::filesystem::path::value_type>;

// Añade a `texto` el nombre en UTF-8, para informar; lo que no es Unicode válido, U+FFFD.
void anadir_texto_de_nombre(std::string& texto, NombreSistema nombre);

}  // namespace tavoki
