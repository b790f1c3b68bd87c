// Publicar otra vez en el mismo OUT, por el binario real: lo que no cambió no se corta ni se
// reescribe, lo que cambió trae objetos nuevos sin quitar los viejos, y un fallo a mitad deja
// OUT como estaba.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "apoyo/arbol_publicado.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/datos_troceado.hpp"
#include "apoyo/orden_prueba.hpp"
#include "apoyo/tmpfs_prueba.hpp"

namespace tavoki {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;

prueba::SalidaOrden publicar(const fs::path& origen, const fs::path& destino,
                             const std::string& sello) {
    return prueba::ejecutar_orden(std::string(TAVOKI_PATCH) + " publish " + origen.string() + " " +
                                  destino.string() + " --generated " + sello + " --level 3 -v");
}

std::string aleatorio(std::size_t largo, std::uint64_t semilla) {
    auto datos = prueba::pseudoaleatorio(largo, semilla);
    return {datos.begin(), datos.end()};
}

nlohmann::json archivos_de(const fs::path& arbol) {
    return nlohmann::json::parse(prueba::leer_binario(arbol / "manifest.json"))["files"];
}

// Lo que dice el registro de -v sobre cuántos archivos se cortaron.
bool corto(const prueba::SalidaOrden& salida, const std::string& cuantos) {
    return salida.errores.find("publish: chunking " + cuantos + " of ") != std::string::npos;
}

TEST(RepublicacionTroceada, an_unchanged_tree_writes_nothing_and_a_lost_object_comes_back) {
    CarpetaTemporal origen, destino;
    origen.escribir("data/a.bin", aleatorio(300'000, 1));
    origen.escribir("data/b.bin", aleatorio(100'000, 2));
    origen.escribir("c.txt", "c");
    auto primera = publicar(origen.ruta(), destino.ruta(), "G1");
    ASSERT_EQ(primera.codigo, 0) << primera.errores;
    EXPECT_TRUE(corto(primera, "3")) << primera.errores;
    const auto archivos = archivos_de(destino.ruta());
    const auto antes = prueba::fotografiar(destino.ruta() / "objects");

    auto segunda = publicar(origen.ruta(), destino.ruta(), "G2");
    ASSERT_EQ(segunda.codigo, 0) << segunda.errores;
    EXPECT_TRUE(corto(segunda, "0")) << segunda.errores;
    EXPECT_EQ(archivos_de(destino.ruta()), archivos);
    EXPECT_EQ(prueba::fotografiar(destino.ruta() / "objects"), antes);

    // Un objeto que falta (o un índice de otro tamaño) ya no vale: ese archivo se corta otra vez.
    const auto perdido =
        prueba::ruta_publicada(destino.ruta(), archivos[1]["object"].get<std::string>(), "zst");
    fs::remove(perdido);
    auto tercera = publicar(origen.ruta(), destino.ruta(), "G3");
    ASSERT_EQ(tercera.codigo, 0) << tercera.errores;
    EXPECT_TRUE(corto(tercera, "1")) << tercera.errores;
    EXPECT_EQ(archivos_de(destino.ruta()), archivos);
    auto despues = prueba::fotografiar(destino.ruta() / "objects");
    const auto relativa = perdido.lexically_relative(destino.ruta() / "objects").generic_string();
    EXPECT_EQ(despues.at(relativa).contenido, antes.at(relativa).contenido);
    despues.erase(relativa);
    auto resto = antes;
    resto.erase(relativa);
    EXPECT_EQ(despues, resto);
}

TEST(RepublicacionTroceada, a_changed_file_gets_new_objects_sharing_its_unchanged_chunks) {
    CarpetaTemporal origen, destino;
    const auto viejo = aleatorio(1'000'000, 5);
    origen.escribir("data/grande.bin", viejo);
    origen.escribir("data/igual.bin", aleatorio(50'000, 6));
    ASSERT_EQ(publicar(origen.ruta(), destino.ruta(), "G1").codigo, 0);
    const auto archivos_viejos = archivos_de(destino.ruta());
    const auto antes = prueba::fotografiar(destino.ruta() / "objects");

    // 100 bytes nuevos a mitad del archivo: los cortes se resincronizan tras ellos.
    const auto nuevo = viejo.substr(0, 500'000) + std::string(100, 'x') + viejo.substr(500'000);
    origen.escribir("data/grande.bin", nuevo);
    auto salida = publicar(origen.ruta(), destino.ruta(), "G2");
    ASSERT_EQ(salida.codigo, 0) << salida.errores;
    EXPECT_TRUE(corto(salida, "1")) << salida.errores;

    const auto archivos = archivos_de(destino.ruta());
    EXPECT_EQ(archivos[1], archivos_viejos[1]);
    EXPECT_NE(archivos[0]["index"], archivos_viejos[0]["index"]);
    EXPECT_NE(archivos[0]["object"], archivos_viejos[0]["object"]);
    EXPECT_EQ(prueba::reconstruir(destino.ruta(), archivos[0]), nuevo);
    // Los objetos viejos siguen, intactos: una caché puede servir aún el manifiesto anterior.
    auto despues = prueba::fotografiar(destino.ruta() / "objects");
    for (const auto& [relativa, huella] : antes) EXPECT_EQ(despues[relativa], huella) << relativa;
    EXPECT_EQ(prueba::reconstruir(destino.ruta(), archivos_viejos[0]), viejo);

    auto indice_viejo = prueba::indice_publicado(destino.ruta(), archivos_viejos[0]);
    auto indice_nuevo = prueba::indice_publicado(destino.ruta(), archivos[0]);
    ASSERT_TRUE(indice_viejo && indice_nuevo);
    std::set<DigestSha256> ids_viejos;
    for (const auto& trozo : indice_viejo->trozos) ids_viejos.insert(trozo.id);
    std::size_t nuevos = 0;
    for (const auto& trozo : indice_nuevo->trozos) nuevos += !ids_viejos.contains(trozo.id);
    EXPECT_GE(indice_nuevo->trozos.size(), 8u);
    EXPECT_LE(nuevos, 2u) << "of " << indice_nuevo->trozos.size() << " chunks";
}

// Un fallo a mitad: OUT queda como estaba (el manifiesto, los archivos, los objetos) y no queda
// nada preparado.
struct CasoFallo {
    const char* nombre;
    int megas;            // el tamaño del disco de OUT; 0: el disco de siempre
    bool carpeta_tapada;  // un archivo donde irá la carpeta de un objeto nuevo
};

void PrintTo(const CasoFallo& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class PublicacionAMedias : public testing::TestWithParam<CasoFallo> {};

TEST_P(PublicacionAMedias, leaves_out_as_it_was) {
    const auto& caso = GetParam();
    std::optional<prueba::Tmpfs> disco;
    CarpetaTemporal normal, origen, ensayo;
    if (caso.megas) {
        disco.emplace(caso.megas);
        if (!disco->montado()) GTEST_SKIP() << "cannot mount a tmpfs (not root)";
    }
    const fs::path destino = disco ? disco->ruta() : normal.ruta();
    origen.escribir("poco.txt", "v1");
    ASSERT_EQ(publicar(origen.ruta(), destino, "G1").codigo, 0);
    // Dos archivos que no se comprimen: 2.5 MiB de objetos y otros tantos de copias.
    origen.escribir("poco.txt", "v2");
    origen.escribir("data/a.bin", aleatorio(1'310'720, 8));
    origen.escribir("data/b.bin", aleatorio(1'310'720, 9));
    if (caso.carpeta_tapada) {
        ASSERT_EQ(publicar(origen.ruta(), ensayo.ruta(), "G2").codigo, 0);
        std::set<std::string> libres;
        for (const auto& entrada : archivos_de(ensayo.ruta()))
            for (const char* clave : {"index", "object"}) {
                auto prefijo = entrada[clave].get<std::string>().substr(0, 2);
                if (!fs::exists(destino / "objects" / prefijo)) libres.insert(prefijo);
            }
        ASSERT_FALSE(libres.empty());
        std::ofstream(destino / "objects" / *libres.rbegin()) << "tapa";
    }
    const auto antes = prueba::fotografiar(destino);

    auto salida = publicar(origen.ruta(), destino, "G2");
    EXPECT_EQ(salida.codigo, 1) << salida.errores;
    EXPECT_EQ(prueba::fotografiar(destino), antes);
}

INSTANTIATE_TEST_SUITE_P(Casos, PublicacionAMedias,
                         testing::Values(CasoFallo{"disk_full_while_chunking", 2, false},
                                         CasoFallo{"disk_full_while_copying", 4, false},
                                         CasoFallo{"object_folder_blocked", 0, true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

}  // namespace
}  // namespace tavoki
