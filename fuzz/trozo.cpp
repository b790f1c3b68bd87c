// Descompresor de trozos: los 4 primeros bytes son el largo claro declarado (hasta el máximo),
// el resto el marco. El destino mide justo ese largo, así que ASan ve cualquier escritura de
// más. Un marco rechazado sólo por su id tiene que dar exactamente el largo declarado y
// aceptarse con el id de lo que dio.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "actualizador/troceado/codec_trozo.hpp"
#include "actualizador/troceado/id_trozo.hpp"
#include "comun.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    if (largo < 4) return 0;
    std::uint32_t declarado = 0;
    for (int i = 3; i >= 0; --i) declarado = (declarado << 8) | datos[i];
    declarado = declarado % tavoki::parametros_troceado.maximo + 1;
    std::span<const unsigned char> marco(datos + 4, largo - 4);

    tavoki::TrozoIndice trozo{declarado, static_cast<std::uint32_t>(marco.size()), {}};
    std::vector<unsigned char> destino(declarado);
    tavoki::DescompresorTrozos descompresor;
    auto hecho = descompresor.descomprimir(7, trozo, marco, destino);
    EXIGIR(!hecho, "aceptado con un id de ceros");
    EXIGIR(std::string_view(hecho.error()).starts_with("chunk 7 "), "mensaje sin el trozo");
    if (hecho.error() != "chunk 7 does not match its id") return 0;

    trozo.id = tavoki::id_trozo(destino).value();
    std::vector<unsigned char> otra(declarado);
    hecho = descompresor.descomprimir(7, trozo, marco, otra);
    EXIGIR(hecho.has_value(), "rechazado con el id de lo que dio");
    EXIGIR(otra == destino, "dos descompresiones distintas del mismo marco");
    return 0;
}
