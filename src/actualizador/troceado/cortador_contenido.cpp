#include "actualizador/troceado/cortador_contenido.hpp"

#include <algorithm>

#include "actualizador/troceado/parametros_troceado.hpp"

namespace tavoki {

namespace {

constexpr auto par = parametros_troceado;

constexpr std::size_t sin_corte = static_cast<std::size_t>(-1);

// El bucle caliente: avanza la huella gear sobre [i, fin) y devuelve dónde corta la máscara,
// o sin_corte. Dos bytes por vuelta: la huella tras los dos es 4h + (2g0 + g1), así que la
// cadena de dependencias avanza un paso por cada dos bytes; la del primero se mira aparte.
inline std::size_t buscar(const unsigned char* p, std::size_t i, std::size_t fin, std::uint64_t& h,
                          std::uint64_t mascara) {
    std::uint64_t huella = h;
    for (; i + 2 <= fin; i += 2) {
        const std::uint64_t g0 = tabla_gear[p[i]];
        const std::uint64_t g1 = tabla_gear[p[i + 1]];
        const std::uint64_t primera = (huella << 1) + g0;
        huella = (huella << 2) + ((g0 << 1) + g1);
        if ((primera & mascara) == 0) {
            h = primera;
            return i + 1;
        }
        if ((huella & mascara) == 0) {
            h = huella;
            return i + 2;
        }
    }
    if (i < fin) {
        huella = (huella << 1) + tabla_gear[p[i]];
        if ((huella & mascara) == 0) {
            h = huella;
            return i + 1;
        }
    }
    h = huella;
    return sin_corte;
}

}  // namespace

// Un trozo de largo L puede terminar tras su byte L cuando L >= mínimo: la huella empieza en
// cero con el byte `mínimo` (los anteriores ni se miran), usa la máscara dura hasta L < medio,
// la fácil hasta L < máximo, y en L = máximo corta sin más.
CortadorContenido::Paso CortadorContenido::avanzar(std::span<const unsigned char> bloque) {
    const unsigned char* p = bloque.data();
    const std::size_t n = bloque.size();
    std::size_t i = 0;
    std::uint64_t largo = largo_;
    std::uint64_t h = huella_;
    auto guardar = [&] {
        largo_ = static_cast<std::uint32_t>(largo);
        huella_ = h;
        return Paso{n, false};
    };
    auto cortar_en = [&](std::size_t fin) {
        largo_ = 0;
        huella_ = 0;
        return Paso{fin, true};
    };

    if (largo < par.minimo - 1) {
        const std::size_t salto = std::min<std::uint64_t>(par.minimo - 1 - largo, n);
        i = salto;
        largo += salto;
        if (i == n) return guardar();
    }
    if (largo < par.medio - 1) {
        const std::size_t fin = i + std::min<std::uint64_t>(par.medio - 1 - largo, n - i);
        const std::size_t parada = buscar(p, i, fin, h, par.mascara_dura);
        if (parada != sin_corte) return cortar_en(parada);
        largo += fin - i;
        i = fin;
        if (i == n) return guardar();
    }
    if (largo < par.maximo - 1) {
        const std::size_t fin = i + std::min<std::uint64_t>(par.maximo - 1 - largo, n - i);
        const std::size_t parada = buscar(p, i, fin, h, par.mascara_facil);
        if (parada != sin_corte) return cortar_en(parada);
        largo += fin - i;
        i = fin;
        if (i == n) return guardar();
    }
    // El byte que llega al máximo.
    return cortar_en(i + 1);
}

std::vector<std::uint32_t> cortar(std::span<const unsigned char> datos) {
    std::vector<std::uint32_t> largos;
    largos.reserve(datos.size() / par.medio + 1);
    CortadorContenido cortador;
    std::uint64_t largo = 0;
    while (!datos.empty()) {
        const auto paso = cortador.avanzar(datos);
        largo += paso.consumidos;
        if (paso.corte) {
            largos.push_back(static_cast<std::uint32_t>(largo));
            largo = 0;
        }
        datos = datos.subspan(paso.consumidos);
    }
    if (largo > 0) largos.push_back(static_cast<std::uint32_t>(largo));
    return largos;
}

}  // namespace tavoki
