#include "actualizador/troceado/troceado_en_memoria.hpp"

#include <gtest/gtest.h>

#include <map>

#include "actualizador/troceado/rangos_objeto.hpp"
#include "apoyo/datos_troceado.hpp"

namespace tavoki {
namespace {

using Bytes = std::vector<unsigned char>;

// Rehace `nuevo` como lo hará una actualización: los trozos cuyo id ya tiene el archivo viejo
// salen de él; los demás, de los rangos pedidos al objeto publicado. Devuelve lo pedido.
std::uint64_t rehacer(const Bytes& viejo, const ArchivoTroceado& nuevo, Bytes& rehecho) {
    std::map<DigestSha256, std::uint64_t> en_viejo;  // id -> dónde empieza en el viejo
    const auto troceado_viejo = trocear_en_memoria(viejo).value();
    std::uint64_t posicion = 0;
    for (const auto& trozo : troceado_viejo.indice.trozos) {
        en_viejo.emplace(trozo.id, posicion);
        posicion += trozo.largo_claro;
    }
    std::vector<std::uint64_t> necesarios;
    for (std::uint64_t i = 0; i < nuevo.indice.trozos.size(); ++i)
        if (!en_viejo.contains(nuevo.indice.trozos[i].id)) necesarios.push_back(i);

    // El "servidor": sólo los bytes de los rangos pedidos llegan.
    Bytes recibido(nuevo.objeto.size(), 0);
    std::uint64_t pedido = 0;
    const auto rangos = rangos_a_pedir(nuevo.indice, necesarios).value();
    for (const auto& rango : rangos) {
        std::copy_n(nuevo.objeto.begin() + rango.inicio, rango.largo,
                    recibido.begin() + rango.inicio);
        pedido += rango.largo;
    }

    const auto inicios = inicios_en_objeto(nuevo.indice);
    DescompresorTrozos descompresor;
    rehecho.assign(nuevo.indice.tamano_archivo, 0);
    std::uint64_t destino = 0;
    for (std::uint64_t i = 0; i < nuevo.indice.trozos.size(); ++i) {
        const auto& trozo = nuevo.indice.trozos[i];
        std::span<unsigned char> hueco(rehecho.data() + destino, trozo.largo_claro);
        if (auto viejo_en = en_viejo.find(trozo.id); viejo_en != en_viejo.end()) {
            std::copy_n(viejo.begin() + viejo_en->second, trozo.largo_claro, hueco.begin());
        } else {
            std::span<const unsigned char> marco(recibido.data() + inicios[i],
                                                 trozo.largo_comprimido);
            const auto hecho = descompresor.descomprimir(i, trozo, marco, hueco);
            EXPECT_TRUE(hecho) << hecho.error();
        }
        destino += trozo.largo_claro;
    }
    return pedido;
}

TEST(TroceadoEnMemoria, a_small_edit_costs_a_few_chunks_and_a_fresh_install_the_whole_object) {
    // Un "paquete" de 4 MiB, mitad comprimible, y su parche: 100 bytes insertados al principio
    // y 5000 cambiados en medio.
    Bytes viejo = prueba::pseudoaleatorio(4 << 20, 21);
    for (std::size_t i = 0; i < viejo.size() / 2; ++i)
        viejo[i] = "asset table "[i % 12] ^ (i >> 15);
    Bytes nuevo = viejo;
    const Bytes insertado = prueba::pseudoaleatorio(100, 22);
    nuevo.insert(nuevo.begin() + 500, insertado.begin(), insertado.end());
    const Bytes cambiado = prueba::pseudoaleatorio(5000, 23);
    std::copy(cambiado.begin(), cambiado.end(), nuevo.begin() + 3000000);

    const auto publicado = trocear_en_memoria(nuevo);
    ASSERT_TRUE(publicado) << publicado.error();
    EXPECT_EQ(publicado->indice.tamano_objeto, publicado->objeto.size());
    EXPECT_LT(publicado->objeto.size(), nuevo.size() * 3 / 4);

    Bytes rehecho;
    const auto pedido = rehacer(viejo, *publicado, rehecho);
    EXPECT_EQ(rehecho, nuevo);
    // Dos sitios tocados: a lo sumo dos trozos cada uno, de 256 KiB como mucho.
    EXPECT_GT(pedido, 0u);
    EXPECT_LE(pedido, 4u * 262144);

    // Sin nada en la carpeta: todo, en una sola petición.
    const auto todo = rehacer({}, *publicado, rehecho);
    EXPECT_EQ(rehecho, nuevo);
    EXPECT_EQ(todo, publicado->objeto.size());
}

}  // namespace
}  // namespace tavoki
