// Mide el troceado: cortes, cortes + SHA-256 (lo que hará el examen de semillas) y zstd por
// trozo a varios niveles. Imprime cifras; no comprueba nada (docs/design.md las recoge).
//
//   medir_troceado [ARCHIVO [MiB]]
//
// Sin archivo (o con "-"), 256 MiB pseudoaleatorios. Con MiB, la compresión usa sólo esa
// muestra del archivo, en 16 tramos repartidos por él; con 0, no se mide.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string_view>
#include <vector>

#include "actualizador/troceado/codec_trozo.hpp"
#include "actualizador/troceado/cortador_contenido.hpp"
#include "actualizador/troceado/id_trozo.hpp"
#include "actualizador/troceado/parametros_troceado.hpp"

using namespace tavoki;
using Bytes = std::vector<unsigned char>;

namespace {

// Tiempo de CPU del proceso (un solo hilo): la cifra por núcleo, aunque la máquina esté
// cargada por otros. La mejor de tres.
double segundos_de(auto&& trabajo) {
    double mejor = 1e9;
    for (int vez = 0; vez < 3; ++vez) {
        const std::clock_t antes = std::clock();
        trabajo();
        mejor = std::min(mejor, double(std::clock() - antes) / CLOCKS_PER_SEC);
    }
    return mejor;
}

// Lee en bloques de 1 MiB, como el examen: cada trozo se corta y se resume al pasar.
std::size_t cortar_y_resumir(const Bytes& datos, bool resumir) {
    CortadorContenido cortador;
    Sha256* sha = resumir ? new Sha256 : nullptr;
    std::size_t trozos = 0;
    for (std::size_t desde = 0; desde < datos.size(); desde += 1 << 20) {
        std::span<const unsigned char> bloque(datos.data() + desde,
                                              std::min<std::size_t>(1 << 20, datos.size() - desde));
        while (!bloque.empty()) {
            const auto paso = cortador.avanzar(bloque);
            if (sha) sha->anadir(bloque.first(paso.consumidos));
            if (paso.corte) {
                ++trozos;
                if (sha) {
                    sha->terminar();
                    delete sha;
                    sha = new Sha256;
                }
            }
            bloque = bloque.subspan(paso.consumidos);
        }
    }
    delete sha;
    return trozos + (cortador.pendiente() > 0);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // cada cifra según sale
    Bytes datos;
    if (argc > 1 && std::string_view(argv[1]) != "-") {
        std::ifstream archivo(argv[1], std::ios::binary);
        datos.assign(std::istreambuf_iterator<char>(archivo), {});
    } else {
        datos.resize(256 << 20);
        std::uint64_t estado = 1;
        for (std::size_t i = 0; i < datos.size(); i += 8) {
            const std::uint64_t valor = splitmix64(estado);
            for (int k = 0; k < 8; ++k) datos[i + k] = static_cast<unsigned char>(valor >> (8 * k));
        }
    }
    const double mib = datos.size() / 1048576.0;
    std::printf("data: %.1f MiB\n", mib);

    std::size_t trozos = 0;
    const double corte = segundos_de([&] { trozos = cortar_y_resumir(datos, false); });
    const double corte_sha = segundos_de([&] { cortar_y_resumir(datos, true); });
    const double solo_sha = segundos_de([&] { (void)id_trozo(datos); });
    std::printf("chunks: %zu, average %.0f bytes\n", trozos, datos.size() / double(trozos));
    std::printf("cutting:           %7.0f MB/s\n", datos.size() / corte / 1e6);
    std::printf("cutting + SHA-256: %7.0f MB/s\n", datos.size() / corte_sha / 1e6);
    std::printf("SHA-256 alone:     %7.0f MB/s\n", datos.size() / solo_sha / 1e6);

    // La muestra de la compresión: 16 tramos repartidos, o todo.
    Bytes muestra;
    const std::size_t pedida = argc > 2 ? std::strtoull(argv[2], nullptr, 10) << 20 : datos.size();
    if (pedida == 0) return 0;
    if (pedida >= datos.size()) {
        muestra = datos;
    } else {
        const std::size_t tramo = pedida / 16;
        for (int i = 0; i < 16; ++i) {
            const auto desde = datos.begin() + (datos.size() - tramo) / 15 * i;
            muestra.insert(muestra.end(), desde, desde + tramo);
        }
    }
    const auto largos = cortar(muestra);
    std::printf("compression sample: %.1f MiB, %zu chunks\n", muestra.size() / 1048576.0,
                largos.size());
    for (int nivel : {1, 3, 6, 9, 12, 15, 19}) {
        CompresorTrozos compresor(nivel);
        Bytes objeto;
        std::vector<TrozoIndice> trozos_indice;
        std::clock_t antes = std::clock();
        std::size_t desde = 0;
        for (auto largo : largos) {
            std::span<const unsigned char> claro(muestra.data() + desde, largo);
            const auto comprimido = compresor.comprimir(claro, objeto).value();
            trozos_indice.push_back({largo, comprimido, id_trozo(claro).value()});
            desde += largo;
        }
        const double t_comp = double(std::clock() - antes) / CLOCKS_PER_SEC;

        DescompresorTrozos descompresor;
        Bytes destino(parametros_troceado.maximo);
        antes = std::clock();
        std::size_t posicion = 0;
        for (std::size_t i = 0; i < trozos_indice.size(); ++i) {
            const auto& t = trozos_indice[i];
            if (!descompresor.descomprimir(i, t, {objeto.data() + posicion, t.largo_comprimido},
                                           destino))
                return 1;
            posicion += t.largo_comprimido;
        }
        const double t_desc = double(std::clock() - antes) / CLOCKS_PER_SEC;
        std::printf(
            "zstd %2d: object %5.1f%% of the data, compress %6.1f MB/s, decompress + id %6.0f "
            "MB/s\n",
            nivel, 100.0 * objeto.size() / muestra.size(), muestra.size() / t_comp / 1e6,
            muestra.size() / t_desc / 1e6);
    }
    return 0;
}
