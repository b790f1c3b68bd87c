/*
 * Extracts the DER from a labelled PEM block and builds such a block from DER.
 */
#include "actualizador/pem.hpp"

#include "actualizador/base64.hpp"

namespace tavoki {

std::optional<std::string> bloque_pem(std::string_view texto, std::string_view etiqueta) {
    auto inicio = "-----BEGIN " + std::string(etiqueta) + "-----";
    auto final = "-----END " + std::string(etiqueta) + "-----";
    auto desde = texto.find(inicio);
    if (desde == texto.npos) return std::nullopt;
    desde += inicio.size();
    // Searching from behind the BEGIN line keeps an END line that precedes it from matching.
    auto hasta = texto.find(final, desde);
    if (hasta == texto.npos) return std::nullopt;
    return desde_base64(texto.substr(desde, hasta - desde));
}

std::string pem(std::string_view etiqueta, std::string_view der) {
    auto cuerpo = base64({reinterpret_cast<const unsigned char*>(der.data()), der.size()});
    std::string texto = "-----BEGIN " + std::string(etiqueta) + "-----\n";
    // 75 bytes of DER give 100 base64 characters, hence lines of 64 and 36; empty DER adds no
    // line.
    for (std::size_t i = 0; i < cuerpo.size(); i += 64) texto += cuerpo.substr(i, 64) + "\n";
    return texto + "-----END " + std::string(etiqueta) + "-----\n";
}

}  // namespace tavoki
