// La comprobación contra un servidor HTTPS guionado y carpetas reales.
#include "actualizador/comprobar.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "actualizador/cache.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/servidor_prueba.hpp"

namespace tavoki {
namespace {

using namespace std::chrono_literals;
using prueba::sha256_hex;

// Builds the manifest body the scripted server hands out. totalSize is summed here from the
// entries, while count is free: 0 means "use the real number of entries", and another value, such
// as 99, is declared as it is even if the list is shorter.
std::string manifiesto_de(const std::vector<ArchivoRemoto>& archivos, std::uint64_t count = 0) {
    nlohmann::ordered_json lista = nlohmann::ordered_json::array();
    std::uint64_t total = 0;
    for (const auto& a : archivos) {
        lista.push_back({{"path", a.path}, {"sha256", a.sha256}, {"size", a.size}});
        total += a.size;
    }
    return nlohmann::ordered_json{{"generated", "2026-12-01T10:00:00Z"},
                                  {"count", count ? count : archivos.size()},
                                  {"totalSize", total},
                                  {"files", lista}}
        .dump();
}

// One complete scene: server, empty folder and settings. The server has to stay declared above
// ajustes, because members are initialised in declaration order and ajustes reads the server's
// base URL and root certificate.
struct Banco {
    prueba::ServidorPrueba servidor;
    prueba::CarpetaTemporal carpeta;
    AjustesHttp ajustes{servidor.base(), servidor.raiz_pem(), 2000ms, 2000ms};

    void publicar(const std::vector<ArchivoRemoto>& archivos, std::uint64_t count = 0) {
        servidor.servir({{"/patch/manifest.json", manifiesto_de(archivos, count)}});
    }
    std::expected<Plan, std::string> comprobar(
        TipoComprobacion tipo, const std::optional<std::string>& propio = std::nullopt) {
        // The qualified name is needed: plain comprobar would find this member first, which takes
        // other arguments, and the call would not compile.
        return tavoki::comprobar(carpeta.texto(), tipo, ajustes, propio);
    }
};

// Digest and size both come from the same text, so the entry matches a local file only if that
// file holds exactly those bytes.
ArchivoRemoto entrada(const std::string& path, const std::string& contenido) {
    return {path, sha256_hex(contenido), contenido.size()};
}

// The rules a plan keeps whatever the input: an entry falls in exactly one of the three counts,
// pendientes holds the new and the different ones together, and bytes adds up the sizes of those
// pending entries alone.
void comprobar_invariantes(const Plan& plan, std::size_t entradas) {
    EXPECT_EQ(plan.al_dia + plan.nuevos + plan.distintos, entradas);
    EXPECT_EQ(plan.nuevos + plan.distintos, plan.pendientes.size());
    std::uint64_t bytes = 0;
    for (const auto& a : plan.pendientes) bytes += a.size;
    EXPECT_EQ(plan.bytes, bytes);
}

TEST(Comprobar, classifies_every_entry_and_lists_unlisted_files) {
    Banco banco;
    banco.carpeta.escribir("data/igual.txt", "igual");
    banco.carpeta.escribir("data/distinto.txt", "local");
    banco.carpeta.escribir("data/viejo.bmp", "sobra");
    // A half-finished download sits in a watched folder, yet it must not show up among the
    // unlisted files.
    banco.carpeta.escribir("data/nuevo.bmp.0a1b2c3d.part", "a medias");
    banco.carpeta.escribir("System/extra.ini", "x");
    banco.carpeta.escribir("readme.txt", "fuera de las carpetas vigiladas");
    std::vector<ArchivoRemoto> archivos = {
        entrada("data/igual.txt", "igual"), entrada("data/distinto.txt", "publicado"),
        entrada("data/falta.txt", "nuevo"), entrada("../fuera.txt", "x"),
        {"data/igual.txt", "ABCDEF", 5},  // un digest en mayúsculas nunca coincide
    };
    // The declared 99 disagrees with the five entries on purpose: total_archivos must repeat the
    // manifest's own figure, not the length of the list.
    banco.publicar(archivos, 99);

    auto plan = banco.comprobar(TipoComprobacion::normal);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    comprobar_invariantes(*plan, archivos.size());
    EXPECT_EQ(plan->al_dia, 1u);
    EXPECT_EQ(plan->nuevos, 2u);
    EXPECT_EQ(plan->distintos, 2u);
    EXPECT_EQ(plan->pendientes,
              (std::vector<ArchivoRemoto>{archivos[1], archivos[2], archivos[3], archivos[4]}));
    // The order is by byte value, so "System" comes before "data" because capitals sort ahead of
    // small letters. Neither the .part file nor readme.txt appears.
    EXPECT_EQ(plan->sobrantes, (std::vector<std::string>{"System/extra.ini", "data/viejo.bmp"}));
    EXPECT_EQ(plan->publicado, "2026-12-01T10:00:00Z");
    EXPECT_EQ(plan->total_archivos, 99u);

    auto peticiones = banco.servidor.peticiones();
    ASSERT_EQ(peticiones.size(), 1u);
    EXPECT_EQ(peticiones[0].ruta, "/patch/manifest.json");
    EXPECT_EQ(peticiones[0].cabeceras["cache-control"], "no-cache");
}

TEST(Comprobar, skips_the_launchers_own_executable_whatever_its_case) {
    Banco banco;
    // El lanzador no está en la carpeta y aun así cuenta al día; un nombre sólo parecido, no.
    banco.publicar({{"tools/TAVOKI-Launcher.EXE", std::string(64, '0'), 10},
                    {"tools/tavoki-launcher.exe.bak", std::string(64, '0'), 1},
                    {"data/otro", std::string(64, '0'), 1}});

    // The name given has no folder and is in lower case, yet it has to match
    // tools/TAVOKI-Launcher.EXE: the last part of the path is compared, without regard to case.
    // The .bak entry has a longer name and stays a missing file.
    auto plan = banco.comprobar(TipoComprobacion::forzada, "tavoki-launcher.exe");
    ASSERT_TRUE(plan.has_value()) << plan.error();
    EXPECT_EQ(plan->al_dia, 1u);
    EXPECT_EQ(plan->nuevos, 2u);
    // The launcher was counted without a digest being stored for it, and missing files leave
    // nothing to store, so the cache ends up empty.
    EXPECT_EQ(cargar_cache(banco.carpeta.ruta()).size(), 0u);

    // Sin nombre propio, la misma entrada es un archivo que falta como cualquier otro.
    plan = banco.comprobar(TipoComprobacion::forzada);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    EXPECT_EQ(plan->al_dia, 0u);
    EXPECT_EQ(plan->nuevos, 3u);
}

TEST(Comprobar, a_normal_check_trusts_the_cache_and_a_forced_one_reads_every_file) {
    Banco banco;
    auto ruta = banco.carpeta.escribir("data/pack.dat", "contenido original");
    banco.publicar({entrada("data/pack.dat", "contenido original")});
    // This first check is what fills the cache; the rest of the test depends on the entry it
    // leaves.
    ASSERT_EQ(banco.comprobar(TipoComprobacion::normal)->al_dia, 1u);
    auto estado_guardado = cargar_cache(banco.carpeta.ruta()).buscar("data/pack.dat")->estado;

    // Mismo tamaño y misma hora, otro contenido: sólo la comprobación forzada lo ve.
    struct stat antes {};
    // The times have to be read before the rewrite below, which changes them.
    ASSERT_EQ(::stat(ruta.c_str(), &antes), 0);
    banco.carpeta.escribir("data/pack.dat", "contenido alterado");
    // utimensat expects the access time first and the modification time second. Both texts are 18
    // bytes long, so once the time is put back the file's size and time equal those in the cache.
    // Without this step the entry could be stale and the normal check would read the file again.
    timespec horas[2] = {antes.st_atim, antes.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, ruta.c_str(), horas, 0), 0);

    auto normal = banco.comprobar(TipoComprobacion::normal);
    ASSERT_TRUE(normal.has_value());
    EXPECT_EQ(normal->al_dia, 1u);
    EXPECT_EQ(normal->distintos, 0u);

    auto forzada = banco.comprobar(TipoComprobacion::forzada);
    ASSERT_TRUE(forzada.has_value());
    EXPECT_EQ(forzada->distintos, 1u);
    auto despues = cargar_cache(banco.carpeta.ruta());
    // Looked up with the size and time saved before the change, the cache now gives the digest of
    // the altered text: the forced check also replaced the entry, it did not merely go round it.
    EXPECT_EQ(digest_fresco(despues, "data/pack.dat", estado_guardado),
              sha256_hex("contenido alterado"));
}

TEST(Comprobar, a_stale_cache_entry_is_hashed_again_and_replaced) {
    Banco banco;
    auto ruta = banco.carpeta.escribir("data/a.txt", "abc");
    banco.publicar({entrada("data/a.txt", "abc"), entrada("data/falta.txt", "x")});
    auto estado = estado_archivo(ruta);
    ASSERT_TRUE(estado.has_value());
    Cache cache;
    // The recorded time is off by 100 and the digest belongs to another text. If the entry were
    // believed, the file would count as different; al_dia being 1 below proves it was hashed
    // again.
    cache.anotar("data/a.txt", {{estado->tamano, estado->modificado + 100}, sha256_hex("otro")});
    cache.anotar("data/borrado.txt", {{1, 1}, sha256_hex("y")});
    guardar_cache(banco.carpeta.ruta(), cache);

    auto plan = banco.comprobar(TipoComprobacion::normal);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->al_dia, 1u);
    auto despues = cargar_cache(banco.carpeta.ruta());
    EXPECT_EQ(digest_fresco(despues, "data/a.txt", *estado), sha256_hex("abc"));
    // Lo que el manifiesto ya no lista se queda.
    EXPECT_NE(despues.buscar("data/borrado.txt"), nullptr);
    // A file that is missing from the folder gets no cache entry, although the manifest lists it.
    EXPECT_EQ(despues.buscar("data/falta.txt"), nullptr);
}

TEST(Comprobar, an_empty_manifest_lists_every_watched_file_as_unlisted) {
    Banco banco;
    banco.carpeta.escribir("data/a", "1");
    banco.carpeta.escribir("SystemEN/b", "2");
    banco.publicar({});
    auto plan = banco.comprobar(TipoComprobacion::normal);
    ASSERT_TRUE(plan.has_value());
    // Comparing the whole plan also checks that the fields not named here keep their default
    // values.
    EXPECT_EQ(*plan,
              (Plan{.publicado = "2026-12-01T10:00:00Z", .sobrantes = {"SystemEN/b", "data/a"}}));
    // The cache is written even when there is nothing to record, and unlisted files do not enter
    // it.
    EXPECT_EQ(banco.carpeta.leer(".tavo-cache.json"), "{}");
}

TEST(Comprobar, duplicate_paths_are_each_counted) {
    Banco banco;
    auto falta = entrada("data/falta", "x");
    banco.publicar({falta, falta});
    auto plan = banco.comprobar(TipoComprobacion::normal);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->nuevos, 2u);
    EXPECT_EQ(plan->pendientes, (std::vector<ArchivoRemoto>{falta, falta}));
}

TEST(Comprobar, a_valid_manifest_is_used_whatever_the_status) {
    Banco banco;
    // The body alone decides: a readable manifest is accepted even under a 503.
    banco.servidor.guion([](const prueba::PeticionRecibida&) {
        return prueba::RespuestaGuionada{.codigo = 503, .cuerpo = manifiesto_de({})};
    });
    EXPECT_TRUE(banco.comprobar(TipoComprobacion::normal).has_value());
}

TEST(Comprobar, failures_before_the_scan_have_their_message_and_write_nothing) {
    struct Caso {
        const char* nombre;
        prueba::RespuestaGuionada respuesta;
        std::string error;
    } casos[] = {
        {"404 con HTML",
         {.codigo = 404, .cuerpo = "<html>Not Found</html>"},
         "The manifest could not be read: error decoding response body"},
        {"cuerpo cortado",
         {.cuerpo = manifiesto_de({}), .cortar_tras = 10},
         "The manifest could not be read: error decoding response body"},
        {"texto tras el objeto",
         {.cuerpo = manifiesto_de({}) + "x"},
         "The manifest could not be read: error decoding response body"},
    };
    for (const auto& caso : casos) {
        // A fresh folder for each case, so that the emptiness check below speaks of this case
        // alone. An empty folder also means that no cache file was written.
        Banco banco;
        banco.servidor.guion([&](const prueba::PeticionRecibida&) { return caso.respuesta; });
        auto plan = banco.comprobar(TipoComprobacion::normal);
        ASSERT_FALSE(plan.has_value()) << caso.nombre;
        EXPECT_EQ(plan.error(), caso.error) << caso.nombre;
        EXPECT_TRUE(std::filesystem::is_empty(banco.carpeta.ruta())) << caso.nombre;
    }
}

TEST(Comprobar, a_missing_folder_or_a_file_is_not_found_and_nothing_is_sent) {
    Banco banco;
    auto archivo = banco.carpeta.escribir("un_archivo", "x");
    // Both ways of not being a folder, a regular file and a path that does not exist, give the
    // same message. The server's empty request list shows that the folder is looked at before
    // anything is sent.
    for (std::string dir : {archivo.string(), banco.carpeta.texto() + "/no/existe"}) {
        auto plan = comprobar(dir, TipoComprobacion::normal, banco.ajustes, std::nullopt);
        ASSERT_FALSE(plan.has_value());
        EXPECT_EQ(plan.error(), "Folder not found: " + dir);
    }
    EXPECT_TRUE(banco.servidor.peticiones().empty());
}

TEST(Comprobar, an_unreachable_server_is_named_with_the_manifest_url) {
    prueba::CarpetaTemporal carpeta;
    // Copied out of the block because the server they describe is destroyed at its end.
    std::string base;
    std::string raiz;
    {
        prueba::ServidorPrueba apagado;  // su puerto queda cerrado al salir del bloque
        base = apagado.base();
        raiz = apagado.raiz_pem();
    }
    auto plan = comprobar(carpeta.texto(), TipoComprobacion::normal,
                          AjustesHttp{base, raiz, 2000ms, 2000ms}, std::nullopt);
    ASSERT_FALSE(plan.has_value());
    // The base already ends in /patch, so only /manifest.json is added; the message must carry the
    // full URL that was tried.
    EXPECT_EQ(plan.error(), "Could not reach the patch server: error sending request for url (" +
                                base + "/manifest.json)");
    EXPECT_TRUE(std::filesystem::is_empty(carpeta.ruta()));
}

TEST(Comprobar, a_client_that_cannot_be_built_fails_with_its_own_text) {
    prueba::CarpetaTemporal carpeta;
    auto plan = comprobar(carpeta.texto(), TipoComprobacion::normal,
                          AjustesHttp{"no es una url", "", 1000ms, 1000ms}, std::nullopt);
    ASSERT_FALSE(plan.has_value());
    // The folder exists, so the failure comes from building the client, and its text arrives
    // without the prefixes used for an unreachable server or an unreadable manifest.
    EXPECT_EQ(plan.error(), "builder error");
}

}  // namespace
}  // namespace tavoki
