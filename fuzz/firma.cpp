// Lectores de firmas y claves P-256: una firma aceptada es exactamente la que se escribiría (una
// sola codificación por firma), y una clave aceptada se escribe y se vuelve a leer igual.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "actualizador/formatos_p256.hpp"
#include "comun.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    std::string_view bytes(reinterpret_cast<const char*>(datos), largo);
    if (auto firma = tavoki::leer_firma(bytes))
        EXIGIR(tavoki::escribir_firma(*firma) == bytes, "firma aceptada en una forma no mínima");

    if (auto claves = tavoki::leer_claves_publicas(bytes)) {
        EXIGIR(!claves->empty(), "lista de claves vacía aceptada");
        for (const auto& clave : *claves) {
            auto leida = tavoki::leer_clave_publica(tavoki::escribir_clave_publica(clave));
            EXIGIR(leida && *leida == clave, "clave pública escrita que se lee distinta");
        }
    } else {
        EXIGIR(!claves.error().empty(), "rechazo sin descripción");
    }

    if (auto privada = tavoki::leer_clave_privada(bytes)) {
        auto leida = tavoki::leer_clave_privada(tavoki::escribir_clave_privada(*privada));
        EXIGIR(leida && leida->d == privada->d && leida->publica == privada->publica,
               "clave privada escrita que se lee distinta");
    }
    return 0;
}
