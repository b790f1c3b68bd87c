/*
 * Converts between UTF-8 text and native UTF-16 paths through the utf16 helpers, so malformed
 * input becomes U+FFFD and does not round-trip.
 */
#include "plataforma/ruta_texto.hpp"

#include "plataforma/windows/utf16.hpp"

namespace tavoki {

std::filesystem::path ruta_desde_texto(std::string_view utf8) {
    return std::filesystem::path(utf16_desde_utf8(utf8));
}

std::string texto_desde_ruta(const std::filesystem::path& ruta) {
    return utf8_desde_utf16(ruta.native());
}

void anadir_texto_de_nombre(std::string& texto, NombreSistema nombre) {
    anadir_utf8_desde_utf16(texto, nombre);
}

}  // namespace tavoki
