#include "actualizador/fin_anticipado.hpp"

#include <cstdio>

namespace tavoki {
namespace {

// Redondeado hacia arriba, con las unidades de la página: liberar lo que dice siempre basta.
std::string cantidad(std::uint64_t bytes) {
    auto hacia_arriba = [](std::uint64_t valor, std::uint64_t unidad, int decimales) {
        std::uint64_t escala = decimales == 0 ? 1 : decimales == 1 ? 10 : 100;
        // Sin desbordar: la parte entera aparte, y el resto (menor que la unidad) escalado.
        std::uint64_t partes =
            valor / unidad * escala + ((valor % unidad) * escala + unidad - 1) / unidad;
        char texto[48];
        auto enteras = static_cast<unsigned long long>(partes / escala);
        auto resto = static_cast<unsigned long long>(partes % escala);
        if (decimales == 0)
            std::snprintf(texto, sizeof texto, "%llu", enteras);
        else
            std::snprintf(texto, sizeof texto, "%llu.%0*llu", enteras, decimales, resto);
        return std::string(texto);
    };
    if (bytes < 1024) return std::to_string(bytes) + " B";
    if (bytes < (std::uint64_t{1} << 20)) return hacia_arriba(bytes, 1024, 0) + " KB";
    if (bytes < (std::uint64_t{1} << 30))
        return hacia_arriba(bytes, std::uint64_t{1} << 20, 1) + " MB";
    return hacia_arriba(bytes, std::uint64_t{1} << 30, 2) + " GB";
}

}  // namespace

std::string mensaje_sin_espacio(std::uint64_t necesario, std::optional<std::uint64_t> libre) {
    std::uint64_t falta = libre && *libre < necesario ? necesario - *libre : necesario;
    return "There is not enough free disk space for the update: free up " + cantidad(falta) +
           " more on the game's drive, then try again.";
}

void FinAnticipado::terminar(const std::string& mensaje) {
    {
        std::lock_guard guarda(cerrojo_);
        if (motivo_) return;
        motivo_ = mensaje;
        terminada_.store(true, std::memory_order_release);
    }
    aviso_.notify_all();
}

std::optional<std::string> FinAnticipado::motivo() const {
    std::lock_guard guarda(cerrojo_);
    return motivo_;
}

bool FinAnticipado::esperar(std::chrono::milliseconds plazo) {
    std::unique_lock guarda(cerrojo_);
    return aviso_.wait_for(guarda, plazo, [&] { return motivo_.has_value(); });
}

}  // namespace tavoki
