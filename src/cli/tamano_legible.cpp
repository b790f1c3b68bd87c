#include "cli/tamano_legible.hpp"

#include <cmath>
#include <cstdio>

namespace tavoki {

namespace {

// Como la página: escala en double y redondea con las mitades hacia arriba (std::round lo hace
// en los positivos). printf sólo escribe el valor ya redondeado; si redondeara él, llevaría las
// mitades al par y 2560 bytes serían "2 KB" en vez de "3 KB".
std::string redondeado(double valor, int decimales) {
    const double escala = std::pow(10.0, decimales);
    char texto[64];
    std::snprintf(texto, sizeof texto, "%.*f", decimales, std::round(valor * escala) / escala);
    return texto;
}

}  // namespace

std::string tamano_legible(std::uint64_t bytes) {
    const auto valor = static_cast<double>(bytes);
    if (bytes < 1024) return std::to_string(bytes) + " B";
    if (bytes < 1048576) return redondeado(valor / 1024, 0) + " KB";
    if (bytes < 1073741824) return redondeado(valor / 1048576, 1) + " MB";
    return redondeado(valor / 1073741824, 2) + " GB";
}

}  // namespace tavoki
