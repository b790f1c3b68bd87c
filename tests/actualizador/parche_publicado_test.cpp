// Un parche publicado mientras se actualiza, contra el servidor guionado: un archivo que llega con
// otro digest hace preguntar por el manifiesto; sólo otro manifiesto (firmado, con clave) acaba
// la actualización de una vez, y todo lo demás deja la escalera de siempre.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actualizador/actualizar.hpp"
#include "actualizador/comprobar.hpp"
#include "actualizador/formatos_p256.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/servidor_prueba.hpp"

namespace tavoki {
namespace {

using namespace std::chrono_literals;
using prueba::PeticionRecibida;
using prueba::RespuestaGuionada;
using prueba::sha256_hex;

// Must match the engine's message exactly, because it is compared with the error of each failed
// file.
const std::string parche_nuevo =
    "A new patch was published during the update: check for updates again.";
const std::string ruta_manifiesto = "/patch/manifest.json";
const std::string ruta_firma = "/patch/manifest.json.sig";
const std::string prefijo_archivos = "/patch/files/";

// f1 y f2 cambian con el parche nuevo; f0, f3 y f4 no.
const std::vector<std::string> rutas = {"data/f0.dat", "data/f1.dat", "data/f2.dat", "data/f3.dat",
                                        "data/f4.dat"};

// Both versions of a file have the same length and differ only in the repeated letter, so the size
// cannot reveal the change and the digest must. "data/f1.dat" gives 2000 + 11 * 10 = 2110 bytes,
// of c in version 1 and d in version 2. The path needs its digit at index 6.
std::string datos(const std::string& path, int version) {
    return std::string(2000 + path.size() * 10, static_cast<char>('a' + path[6] - '0' + version));
}

bool cambia(const std::string& path) {
    return path == "data/f1.dat" || path == "data/f2.dat";
}

// Without a sequence the header fields for signed manifests are left out. The version also goes
// into the date as a single digit, so it must stay between 1 and 9. The count is written as 5 and
// has to follow the length of rutas.
std::string manifiesto(int version, std::optional<std::uint64_t> secuencia) {
    std::string files;
    std::uint64_t total = 0;
    for (const auto& path : rutas) {
        auto contenido = datos(path, cambia(path) ? version : 1);
        if (!files.empty()) files += ",";
        files += R"({"path":")" + path + R"(","sha256":")" + sha256_hex(contenido) +
                 R"(","size":)" + std::to_string(contenido.size()) + "}";
        total += contenido.size();
    }
    std::string cabeza =
        secuencia ? R"("sequence":)" + std::to_string(*secuencia) + R"(,"channel":"live",)" : "";
    return "{" + cabeza + R"("generated":"2026-12-0)" + std::to_string(version) +
           R"(T10:00:00Z","count":5,"totalSize":)" + std::to_string(total) + R"(,"files":[)" +
           files + "]}";
}

// The signature covers the exact bytes, so it must be made from the same string that is served as
// the body.
std::string firma_de(const ClavePrivadaP256& clave, std::string_view texto) {
    auto firma = firmar_p256(clave, texto);
    EXPECT_TRUE(firma.has_value());
    return escribir_firma(*firma);
}

// Returns an empty optional for an absent header, which keeps it apart from one sent with an empty
// value.
std::optional<std::string> cabecera(const PeticionRecibida& p, const std::string& nombre) {
    auto it = p.cabeceras.find(nombre);
    if (it == p.cabeceras.end()) return std::nullopt;
    return it->second;
}

TEST(ParchePublicado, a_new_manifest_ends_the_run_at_once_and_anything_else_keeps_the_ladder) {
    const std::string fecha_v1 = "Tue, 01 Dec 2026 10:00:00 GMT";
    auto clave = generar_p256();
    ASSERT_TRUE(clave.has_value());
    auto otra_clave = generar_p256();
    ASSERT_TRUE(otra_clave.has_value());
    // Sequence 100 is the reference for the signed cases: 101 counts as newer and 99 as older.
    const std::string firmado_v1 = manifiesto(1, 100);

    struct Caso {
        const char* nombre;
        bool con_clave;
        // Las cabeceras del manifiesto que lee la comprobación.
        std::vector<std::pair<std::string, std::string>> validadores;
        // La respuesta a la pregunta, ya publicado el parche nuevo.
        std::function<RespuestaGuionada(const PeticionRecibida&)> pregunta;
        // La firma servida junto al manifiesto nuevo (sólo con clave).
        std::function<std::string(const std::string& cuerpo)> firma_nueva;
        // True when the answer must stop the whole run; false when the files that mismatch must
        // use up their own retries.
        bool acaba_ya;
        std::optional<std::pair<std::string, std::string>> condicion;  // cabecera preguntada
    };
    // The headers are captured by copy because the returned function is called long after the
    // argument is gone.
    auto nuevo = [](std::vector<std::pair<std::string, std::string>> cabeceras) {
        return [cabeceras](const PeticionRecibida&) {
            return RespuestaGuionada{.cabeceras = cabeceras, .cuerpo = manifiesto(2, std::nullopt)};
        };
    };
    auto no_modificado = [](const PeticionRecibida&) { return RespuestaGuionada{.codigo = 304}; };
    auto firmado = [&](std::uint64_t secuencia) {
        return [secuencia](const PeticionRecibida&) {
            return RespuestaGuionada{.cuerpo = manifiesto(2, secuencia)};
        };
    };
    auto firma_buena = [&](const std::string& cuerpo) { return firma_de(*clave, cuerpo); };
    // Only a complete, different manifest may stop the run. Repeated bytes, a 304, a broken
    // transfer and an error page must not, and with a key neither must a foreign signature or a
    // lower sequence. Cases without a key leave firma_nueva empty, and calling it would throw
    // std::bad_function_call, so they rely on the signature not being requested after publication.
    const Caso casos[] = {
        {"ETag, then another manifest",
         false,
         {{"ETag", "\"v1\""}},
         nuevo({{"ETag", "\"v2\""}}),
         nullptr,
         true,
         std::pair{"if-none-match", "\"v1\""}},
        {"ETag, then 304",
         false,
         {{"ETag", "\"v1\""}},
         no_modificado,
         nullptr,
         false,
         std::pair{"if-none-match", "\"v1\""}},
        {"Last-Modified only, then another manifest",
         false,
         {{"Last-Modified", fecha_v1}},
         nuevo({}),
         nullptr,
         true,
         std::pair{"if-modified-since", fecha_v1}},
        {"no validator, the same bytes again",
         false,
         {},
         [](const PeticionRecibida&) {
             return RespuestaGuionada{.cuerpo = manifiesto(1, std::nullopt)};
         },
         nullptr,
         false,
         std::nullopt},
        {"no validator, other bytes", false, {}, nuevo({}), nullptr, true, std::nullopt},
        {"the question breaks off",
         false,
         {{"ETag", "\"v1\""}},
         [](const PeticionRecibida&) {
             // Cut after 10 bytes: the body would be a new manifest if it were complete, but a
             // fragment must not be taken as proof of a new patch.
             return RespuestaGuionada{.cuerpo = manifiesto(2, std::nullopt), .cortar_tras = 10};
         },
         nullptr,
         false,
         std::nullopt},
        {"an error page is no manifest",
         false,
         {},
         [](const PeticionRecibida&) {
             return RespuestaGuionada{.codigo = 503, .cuerpo = "<html>busy</html>"};
         },
         nullptr,
         false,
         std::nullopt},
        {"key, a newer manifest with a good signature",
         true,
         {},
         firmado(101),
         firma_buena,
         true,
         std::nullopt},
        {"key, a newer manifest signed by another key",
         true,
         {},
         firmado(101),
         [&](const std::string& cuerpo) { return firma_de(*otra_clave, cuerpo); },
         false,
         std::nullopt},
        {"key, an older manifest with a good signature",
         true,
         {},
         firmado(99),
         firma_buena,
         false,
         std::nullopt},
    };

    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        prueba::ServidorPrueba servidor;
        prueba::CarpetaTemporal carpeta;
        AjustesMotor ajustes;
        ajustes.http.base = servidor.base();
        ajustes.http.raices_pem = servidor.raiz_pem();
        ajustes.http.espera_conexion = 3000ms;
        ajustes.http.espera_lectura = 3000ms;
        // Keeps the waits between retries tiny, since the failing files go through ten downloads
        // each.
        ajustes.descarga.espera_unidad = 1ms;
        if (caso.con_clave) ajustes.http.clave_publicador = escribir_clave_publica(clave->publica);

        // Splits the run in two: the check must see the old manifest and the update the new state,
        // so it is set only between the two calls.
        std::atomic<bool> publicado{false};
        // Requests can arrive at the same time, so the counters, the list of questions and the
        // last manifest are touched only under this lock.
        std::mutex m;
        std::map<std::string, int> pedidos;
        std::vector<PeticionRecibida> preguntas;
        std::string ultimo_manifiesto;
        servidor.guion([&](const PeticionRecibida& p) -> RespuestaGuionada {
            std::lock_guard bloqueo(m);
            if (p.ruta == ruta_manifiesto && !publicado) {
                auto cuerpo = caso.con_clave ? firmado_v1 : manifiesto(1, std::nullopt);
                // Remembered so that the signature request that follows is answered for the very
                // body just served.
                ultimo_manifiesto = cuerpo;
                return RespuestaGuionada{.cabeceras = caso.validadores, .cuerpo = cuerpo};
            }
            if (p.ruta == ruta_manifiesto) {
                // Every manifest request after publication is counted as a question, which is how
                // the test can tell whether two failures shared one.
                preguntas.push_back(p);
                auto respuesta = caso.pregunta(p);
                ultimo_manifiesto = respuesta.cuerpo;
                // Lenta: los archivos que fallan mientras tanto esperan esta misma respuesta.
                respuesta.pausa_antes = 250ms;
                return respuesta;
            }
            if (p.ruta == ruta_firma) {
                return RespuestaGuionada{.cuerpo = publicado ? caso.firma_nueva(ultimo_manifiesto)
                                                             : firma_de(*clave, ultimo_manifiesto)};
            }
            auto path = p.ruta.substr(prefijo_archivos.size());
            ++pedidos[path];
            // The changed files are served in version 2 from the start, while the plan holds the
            // digests of version 1. Each of their downloads is therefore complete but mismatched.
            RespuestaGuionada r{.cuerpo = datos(path, cambia(path) ? 2 : 1)};
            // Los dos que cambian fallan a la vez; f3 sigue bajando cuando llega la respuesta.
            if (cambia(path)) r.pausa_antes = 50ms;
            // Sets the timeline: the mismatches arrive at about 50 ms, the answer some 250 ms
            // later, and f3 would need 700 ms. So f3 is still in flight when the run is stopped.
            if (path == "data/f3.dat") r.pausa_antes = 700ms;
            return r;
        });

        auto plan =
            comprobar(carpeta.texto(), TipoComprobacion::normal, ajustes.http, std::nullopt);
        ASSERT_TRUE(plan.has_value()) << plan.error();
        ASSERT_EQ(plan->pendientes.size(), 5u);
        publicado = true;
        auto resultado = actualizar(carpeta.texto(), *plan, ajustes, {});

        // Turned into a map for lookup by path; a path that did not fail reads as an empty string
        // and breaks the comparisons below.
        std::map<std::string, std::string> fallidos(resultado.fallidos.begin(),
                                                    resultado.fallidos.end());
        // The server is still alive at this point, so the shared counters are read under the same
        // lock.
        std::lock_guard bloqueo(m);
        EXPECT_FALSE(resultado.ok);
        EXPECT_EQ(carpeta.leer("data/f0.dat"), datos("data/f0.dat", 1));
        if (caso.acaba_ya) {
            // Only f0 got through. The two mismatches, the interrupted f3 and the unstarted f4 all
            // fail with the same message.
            EXPECT_EQ(resultado.mensaje, "4 of 5 could not be updated");
            for (const auto& path : {"data/f1.dat", "data/f2.dat", "data/f3.dat", "data/f4.dat"})
                EXPECT_EQ(fallidos[path], parche_nuevo) << path;
            // Una descarga de cada uno que falló, una pregunta para los dos, nada empezado después.
            EXPECT_EQ(pedidos["data/f1.dat"], 1);
            EXPECT_EQ(pedidos["data/f2.dat"], 1);
            EXPECT_EQ(pedidos["data/f3.dat"], 1);
            EXPECT_EQ(pedidos["data/f4.dat"], 0);
            EXPECT_EQ(preguntas.size(), 1u);
        } else {
            // Here f3 and f4 finish normally, and only the two changed files fail, each after its
            // tenth download.
            EXPECT_EQ(resultado.mensaje, "2 of 5 could not be updated");
            for (const auto& path : {"data/f1.dat", "data/f2.dat"}) {
                EXPECT_TRUE(fallidos[path].starts_with("checksum mismatch")) << fallidos[path];
                EXPECT_EQ(pedidos[path], 10) << path;
            }
            for (const auto& path : {"data/f3.dat", "data/f4.dat"})
                EXPECT_EQ(carpeta.leer(path), datos(path, 1)) << path;
            // The number of questions is left open in this branch; what matters is that at least
            // one was asked.
            EXPECT_FALSE(preguntas.empty());
        }
        if (caso.condicion) {
            // Each question must repeat the validator from the check and also ask caches not to
            // answer from a stored copy, or an old manifest could hide the new one.
            for (const auto& p : preguntas) {
                EXPECT_EQ(cabecera(p, caso.condicion->first), caso.condicion->second);
                EXPECT_EQ(cabecera(p, "cache-control"), "no-cache");
            }
        }
    }
}

}  // namespace
}  // namespace tavoki
