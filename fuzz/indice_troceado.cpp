// Lector del índice troceado: lo aceptado se vuelve a escribir con los mismos bytes (una sola
// codificación por índice), suma los dos tamaños y da rangos dentro del objeto.
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include "actualizador/troceado/indice_troceado.hpp"
#include "actualizador/troceado/rangos_objeto.hpp"
#include "comun.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    std::span<const unsigned char> bytes(datos, largo);
    auto indice = tavoki::leer_indice(bytes);
    if (!indice) {
        EXIGIR(!indice.error().empty(), "rechazo sin descripción");
        return 0;
    }
    const auto escrito = tavoki::escribir_indice(*indice);
    EXIGIR(std::equal(escrito.begin(), escrito.end(), bytes.begin(), bytes.end()),
           "índice aceptado que se escribe distinto");

    const auto inicios = tavoki::inicios_en_objeto(*indice);
    EXIGIR(inicios.back() == indice->tamano_objeto, "los marcos no suman el objeto");
    // Pide uno de cada dos trozos: los rangos van en orden, sin solaparse y dentro del objeto.
    std::vector<std::uint64_t> necesarios;
    for (std::uint64_t i = 0; i < indice->trozos.size(); i += 2) necesarios.push_back(i);
    const auto rangos = tavoki::rangos_a_pedir(*indice, necesarios);
    EXIGIR(rangos.has_value(), "rangos rechazados para trozos del índice");
    std::uint64_t fin = 0;
    for (const auto& rango : *rangos) {
        EXIGIR(rango.largo > 0 && rango.inicio >= fin, "rangos vacíos o solapados");
        fin = rango.inicio + rango.largo;
    }
    EXIGIR(fin <= indice->tamano_objeto, "rango fuera del objeto");
    return 0;
}
