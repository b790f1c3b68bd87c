/*
 * Turns chunk numbers into byte ranges of the object. The compressed lengths are summed into start
 * positions, with the total as an extra last value, so that chunk n spans inicios[n] to inicios[n
 * + 1] even when it is the last. No numbers give no ranges.
 */
#include "actualizador/troceado/rangos_objeto.hpp"

#include <algorithm>

#include "actualizador/troceado/mensaje.hpp"

namespace tavoki {

std::vector<std::uint64_t> inicios_en_objeto(const IndiceTroceado& indice) {
    std::vector<std::uint64_t> inicios;
    inicios.reserve(indice.trozos.size() + 1);
    std::uint64_t posicion = 0;
    for (const auto& trozo : indice.trozos) {
        inicios.push_back(posicion);
        posicion += trozo.largo_comprimido;
    }
    inicios.push_back(posicion);
    return inicios;
}

std::expected<std::vector<RangoObjeto>, std::string> rangos_a_pedir(
    const IndiceTroceado& indice, std::span<const std::uint64_t> necesarios, std::uint64_t hueco) {
    std::vector<std::uint64_t> numeros(necesarios.begin(), necesarios.end());
    std::sort(numeros.begin(), numeros.end());
    numeros.erase(std::unique(numeros.begin(), numeros.end()), numeros.end());
    if (!numeros.empty() && numeros.back() >= indice.trozos.size())
        return std::unexpected(mensaje("chunk ", numeros.back(), " is not in the index (",
                                       indice.trozos.size(), " chunks)"));

    const auto inicios = inicios_en_objeto(indice);
    std::vector<RangoObjeto> rangos;
    for (const auto numero : numeros) {
        const std::uint64_t inicio = inicios[numero];
        const std::uint64_t fin = inicios[numero + 1];
        if (!rangos.empty()) {
            auto& ultimo = rangos.back();
            const std::uint64_t fin_ultimo = ultimo.inicio + ultimo.largo;
            // Sorted, distinct numbers keep inicio at or after fin_ultimo, so the subtraction
            // cannot wrap. With lengths 100, 50 and 70, chunks 0 and 2 leave a gap of 50: hueco 60
            // gives {0, 220}, hueco 50 gives two ranges. The zero test still joins neighbours when
            // hueco is 0.
            if (inicio - fin_ultimo == 0 || inicio - fin_ultimo < hueco) {
                ultimo.largo = fin - ultimo.inicio;
                continue;
            }
        }
        rangos.push_back({inicio, fin - inicio});
    }
    return rangos;
}

}  // namespace tavoki
