// La forma troceada que escribe `publish`, por el binario real: objetos e índices que
// reconstruyen cada archivo, atados por el manifiesto, y un manifiesto que el lector de siempre
// lee igual.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "actualizador/formatos_p256.hpp"
#include "actualizador/lector_manifiesto.hpp"
#include "apoyo/arbol_publicado.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/datos_troceado.hpp"
#include "apoyo/orden_prueba.hpp"
#include "apoyo/servidor_prueba.hpp"

namespace tavoki {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using prueba::ejecutar;

std::string aleatorio(std::size_t largo, std::uint64_t semilla) {
    auto datos = prueba::pseudoaleatorio(largo, semilla);
    return {datos.begin(), datos.end()};
}

// Palabras al azar de un vocabulario corto: texto que zstd comprime, mejor cuanto más alto el
// nivel, sin repetirse exactamente (corta en varios trozos).
std::string texto_comprimible(std::size_t largo) {
    static const char* palabras[] = {"patch ", "client ", "chunk ", "index ", "object ",
                                     "level ", "file ",   "the ",   "of ",    "\n"};
    const auto azar = prueba::pseudoaleatorio(largo, 11);
    std::string texto;
    for (std::size_t i = 0; texto.size() < largo; ++i) texto += palabras[azar[i] % 10];
    texto.resize(largo);
    return texto;
}

// Un cliente con lo que pone a prueba el troceado: un archivo de muchos trozos, mitad
// comprimible y mitad no; uno vacío; uno de un byte; dos iguales.
std::map<std::string, std::string> cliente_de_prueba() {
    return {{"data/grande.bin", texto_comprimible(400'000) + aleatorio(500'000, 7)},
            {"data/vacio.dat", ""},
            {"System/a.ini", "a"},
            {"copias/uno.txt", "el mismo contenido"},
            {"copias/dos.txt", "el mismo contenido"}};
}

void escribir_cliente(const CarpetaTemporal& carpeta,
                      const std::map<std::string, std::string>& cliente) {
    for (const auto& [path, contenido] : cliente) carpeta.escribir(path, contenido);
}

nlohmann::json manifiesto_de(const fs::path& arbol) {
    return nlohmann::json::parse(prueba::leer_binario(arbol / "manifest.json"));
}

bool es_digest(const nlohmann::json& valor) {
    return valor.is_string() &&
           std::regex_match(valor.get<std::string>(), std::regex("[0-9a-f]{64}"));
}

TEST(PublicacionTroceada,
     objects_and_indexes_rebuild_every_file_and_the_signed_manifest_binds_them) {
    CarpetaTemporal origen, destino, claves;
    const auto cliente = cliente_de_prueba();
    escribir_cliente(origen, cliente);
    auto clave = claves.ruta() / "publicador.pem";
    auto generada = ejecutar("keygen " + clave.string());
    ASSERT_EQ(generada.codigo, 0) << generada.errores;

    auto salida = ejecutar("publish " + origen.texto() + " " + destino.texto() +
                           " --generated G --level 3 --sign " + clave.string());
    ASSERT_EQ(salida.codigo, 0) << salida.errores;

    auto manifiesto = manifiesto_de(destino.ruta());
    ASSERT_EQ(manifiesto["files"].size(), cliente.size());
    std::set<std::string> nombrados;
    for (const auto& entrada : manifiesto["files"]) {
        const auto path = entrada["path"].get<std::string>();
        SCOPED_TRACE(path);
        ASSERT_TRUE(es_digest(entrada["index"]) && es_digest(entrada["object"])) << entrada;
        auto reconstruido = prueba::reconstruir(destino.ruta(), entrada);
        ASSERT_TRUE(reconstruido.has_value()) << reconstruido.error();
        EXPECT_EQ(*reconstruido, cliente.at(path));
        EXPECT_EQ(destino.leer("files/" + path), cliente.at(path));
        for (auto [clave_json, ext] : {std::pair{"index", "idx"}, std::pair{"object", "zst"}})
            nombrados.insert(prueba::ruta_publicada("", entrada[clave_json].get<std::string>(), ext)
                                 .generic_string());
    }
    // En orden: System/a.ini, copias/dos.txt, copias/uno.txt, data/grande.bin, data/vacio.dat.
    EXPECT_EQ(manifiesto["files"][1]["index"], manifiesto["files"][2]["index"])
        << "two equal files share their chunked form";
    EXPECT_GT(prueba::indice_publicado(destino.ruta(), manifiesto["files"][3])->trozos.size(), 3u);

    std::set<std::string> escritos;
    for (const auto& [relativa, huella] : prueba::fotografiar(destino.ruta() / "objects"))
        if (huella.contenido != "<dir>") escritos.insert("objects/" + relativa);
    EXPECT_EQ(escritos, nombrados) << "every object and index is named by the manifest";
    EXPECT_FALSE(fs::exists(destino.ruta() / ".tavo-publish"));

    // La firma es del manifiesto entero: vale por cada índice y, con él, por cada trozo.
    auto publica = leer_clave_publica(generada.texto);
    ASSERT_TRUE(publica.has_value()) << publica.error();
    auto firma = leer_firma(destino.leer("manifest.json.sig"));
    ASSERT_TRUE(firma.has_value());
    EXPECT_TRUE(verificar_p256(*publica, destino.leer("manifest.json"), *firma));
}

// El nivel se aplica a los trozos y se comprueba antes de tocar OUT.
TEST(PublicacionTroceada, the_level_is_applied_and_one_out_of_range_is_refused) {
    CarpetaTemporal origen, rapido, lento;
    const auto datos = texto_comprimible(300'000);
    origen.escribir("a.txt", datos);
    ASSERT_EQ(ejecutar("publish " + origen.texto() + " " + rapido.texto() + " --level 1").codigo,
              0);
    ASSERT_EQ(ejecutar("publish " + origen.texto() + " " + lento.texto() + " --level 19").codigo,
              0);
    auto entrada_rapida = manifiesto_de(rapido.ruta())["files"][0];
    auto entrada_lenta = manifiesto_de(lento.ruta())["files"][0];
    EXPECT_EQ(prueba::reconstruir(rapido.ruta(), entrada_rapida), datos);
    EXPECT_EQ(prueba::reconstruir(lento.ruta(), entrada_lenta), datos);
    EXPECT_LT(prueba::indice_publicado(lento.ruta(), entrada_lenta)->tamano_objeto,
              prueba::indice_publicado(rapido.ruta(), entrada_rapida)->tamano_objeto);

    for (const char* nivel : {"0", "20", "-1", "x"}) {
        CarpetaTemporal destino;
        auto salida =
            ejecutar("publish " + origen.texto() + " " + destino.texto() + " --level " + nivel);
        EXPECT_NE(salida.codigo, 0) << nivel;
        EXPECT_NE(salida.errores.find("--level"), std::string::npos) << salida.errores;
        EXPECT_TRUE(fs::is_empty(destino.ruta())) << nivel;
    }
}

TEST(PublicacionTroceada, with_out_inside_source_no_object_is_published_as_a_client_file) {
    CarpetaTemporal origen;
    origen.escribir("data/a.bin", aleatorio(70'000, 3));
    const auto destino = origen.ruta() / "patch";
    for (const char* sello : {"G1", "G2"}) {
        auto salida = ejecutar("publish " + origen.texto() + " " + destino.string() +
                               " --generated " + sello);
        ASSERT_EQ(salida.codigo, 0) << salida.errores;
    }
    auto archivos = manifiesto_de(destino)["files"];
    ASSERT_EQ(archivos.size(), 1u) << archivos;
    EXPECT_EQ(archivos[0]["path"], "data/a.bin");
    EXPECT_TRUE(prueba::reconstruir(destino, archivos[0]).has_value());
}

// Un lanzador de hoy ante el manifiesto nuevo: los mismos registros y el mismo plan que sin las
// claves nuevas, y la página no las ve.
TEST(PublicacionTroceada, the_current_reader_and_check_see_the_new_manifest_as_before) {
    CarpetaTemporal origen, destino, jugador, trabajo;
    const auto cliente = cliente_de_prueba();
    escribir_cliente(origen, cliente);
    jugador.escribir("System/a.ini", "a");
    jugador.escribir("data/grande.bin", "viejo");
    ASSERT_EQ(
        ejecutar("publish " + origen.texto() + " " + destino.texto() + " --generated G").codigo, 0);
    const auto nuevo = destino.leer("manifest.json");
    auto arbol = nlohmann::ordered_json::parse(nuevo);
    for (auto& entrada : arbol["files"]) {
        entrada.erase("index");
        entrada.erase("object");
    }
    const auto sin_claves = arbol.dump(1) + "\n";

    auto leido = leer_manifiesto(nuevo);
    auto de_siempre = leer_manifiesto(sin_claves);
    ASSERT_TRUE(leido.has_value() && de_siempre.has_value());
    for (const auto& archivo : leido->files) EXPECT_TRUE(archivo.index && archivo.object);
    for (auto& archivo : leido->files) archivo.index = archivo.object = std::nullopt;
    EXPECT_EQ(*leido, *de_siempre);

    prueba::ServidorPrueba servidor;
    auto raiz = trabajo.escribir("raiz.pem", servidor.raiz_pem());
    auto plan = [&](const std::string& manifiesto) {
        servidor.servir({{"/patch/manifest.json", manifiesto}});
        auto salida = ejecutar("check " + jugador.texto() + " --json --force --server " +
                               servidor.base() + " --ca " + raiz.string());
        EXPECT_EQ(salida.codigo, 0) << salida.errores;
        return salida.texto;
    };
    auto plan_nuevo = plan(nuevo);
    EXPECT_EQ(plan_nuevo, plan(sin_claves));
    EXPECT_EQ(nlohmann::json::parse(plan_nuevo)["pendientes"].size(), 4u);
    EXPECT_EQ(plan_nuevo.find("\"index\""), std::string::npos) << plan_nuevo;
}

}  // namespace
}  // namespace tavoki
