#include "actualizador/ruta_temporal.hpp"

#include <algorithm>
#include <string>

#include "plataforma/ruta_texto.hpp"
#include "plataforma/utf8.hpp"

namespace tavoki {

std::filesystem::path ruta_temporal(const std::filesystem::path& destino, std::string_view sha256) {
    std::string prefijo = primeros_caracteres(sha256, 8);
    // Un digest que no es hexadecimal no puede sacar el temporal de su carpeta.
    std::ranges::replace(prefijo, '/', '_');
    std::ranges::replace(prefijo, '\\', '_');
    std::ranges::replace(prefijo, '\0', '_');

    auto nombre = destino.filename().native();
    auto punto = nombre.rfind('.');
    bool con_extension = punto != decltype(nombre)::npos && punto != 0;
    // Sin extensión se añade ".{ext}.{prefijo}.part" con {ext} vacío: "readme..0a1b2c3d.part".
    auto base = con_extension ? nombre.substr(0, punto) : nombre;
    auto extension = con_extension ? nombre.substr(punto + 1) : decltype(nombre)();
    auto resto = ruta_desde_texto("." + prefijo + std::string(sufijo_temporal)).native();
    return destino.parent_path() / (base + decltype(nombre)(1, '.') + extension + resto);
}

}  // namespace tavoki
