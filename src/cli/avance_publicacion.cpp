/*
 * Makes a callback that keeps its own deadline and drops the reports that arrive before it.
 */
#include "cli/avance_publicacion.hpp"

#include <chrono>
#include <iostream>

#include "cli/tamano_legible.hpp"

namespace tavoki {

std::function<void(const AvanceTroceado&)> avance_en_consola() {
    using Reloj = std::chrono::steady_clock;
    static constexpr auto cada = std::chrono::seconds(10);
    return [proximo = Reloj::now() + cada](const AvanceTroceado& avance) mutable {
        if (Reloj::now() < proximo) return;
        // Counted from now, not from the old deadline: a report at 25 s moves it to 35 s.
        proximo = Reloj::now() + cada;
        std::cerr << "Chunking and compressing: " << avance.archivos_hechos << " of "
                  << avance.archivos << " files, " << tamano_legible(avance.bytes_hechos) << " of "
                  << tamano_legible(avance.bytes) << std::endl;
    };
}

}  // namespace tavoki
