// La comprobación con clave de publicador, contra el servidor guionado: sólo un manifiesto con
// su firma llega a leerse, y ninguna firma que falte o no valga deja escribir nada.
#include <gtest/gtest.h>

#include "actualizador/actualizar.hpp"
#include "actualizador/comprobar.hpp"
#include "actualizador/formatos_p256.hpp"
#include "actualizador/version_aceptada.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/servidor_prueba.hpp"

namespace tavoki {
namespace {

using namespace std::chrono_literals;

// Un manifiesto firmado como los de `publish --sign`, con su versión.
std::string firmable(std::uint64_t secuencia, std::string_view contenido = "hola\n") {
    return R"({"sequence":)" + std::to_string(secuencia) +
           R"(,"channel":"live","generated":"2026-12-01T10:00:00Z","count":1,"totalSize":)" +
           std::to_string(contenido.size()) + R"(,"files":[{"path":"data/a.txt","sha256":")" +
           prueba::sha256_hex(contenido) + R"(","size":)" + std::to_string(contenido.size()) +
           "}]}";
}

const std::string manifiesto = firmable(100);

ClavePrivadaP256 clave_nueva() {
    auto clave = generar_p256();
    EXPECT_TRUE(clave.has_value());
    return *clave;
}

std::string firma_de(const ClavePrivadaP256& clave, std::string_view texto) {
    auto firma = firmar_p256(clave, texto);
    EXPECT_TRUE(firma.has_value());
    return escribir_firma(*firma);
}

struct Banco {
    prueba::ServidorPrueba servidor;
    prueba::CarpetaTemporal carpeta;
    ClavePrivadaP256 clave = clave_nueva();
    AjustesHttp ajustes{servidor.base(),
                        servidor.raiz_pem(),
                        2000ms,
                        2000ms,
                        escribir_clave_publica(clave.publica),
                        "live",
                        0,
                        10ms};

    std::expected<Plan, std::string> comprobar() {
        return tavoki::comprobar(carpeta.texto(), TipoComprobacion::normal, ajustes, std::nullopt);
    }

    // El manifiesto y su firma en /patch; `files` sirve el contenido de data/a.txt.
    void publicar(const std::string& texto, const std::string& contenido = "hola\n") {
        servidor.servir({{"/patch/manifest.json", texto},
                         {"/patch/manifest.json.sig", firma_de(clave, texto)},
                         {"/patch/files/data/a.txt", contenido}});
    }
};

TEST(FirmaManifiesto, a_signed_manifest_is_checked_after_its_signature_is_fetched_alike) {
    Banco banco;
    banco.servidor.servir({{"/patch/manifest.json", manifiesto},
                           {"/patch/manifest.json.sig", firma_de(banco.clave, manifiesto)}});
    auto plan = banco.comprobar();
    ASSERT_TRUE(plan.has_value()) << plan.error();
    EXPECT_EQ(plan->nuevos, 1u);

    auto peticiones = banco.servidor.peticiones();
    ASSERT_EQ(peticiones.size(), 2u);
    EXPECT_EQ(peticiones[0].ruta, "/patch/manifest.json");
    EXPECT_EQ(peticiones[1].ruta, "/patch/manifest.json.sig");
    EXPECT_EQ(peticiones[1].cabeceras, peticiones[0].cabeceras);
}

TEST(FirmaManifiesto, while_keys_change_a_signature_by_any_built_in_key_is_accepted) {
    Banco banco;
    auto nueva = clave_nueva();
    banco.ajustes.clave_publicador += escribir_clave_publica(nueva.publica);
    for (const auto* clave : {&banco.clave, &nueva}) {
        banco.servidor.servir({{"/patch/manifest.json", manifiesto},
                               {"/patch/manifest.json.sig", firma_de(*clave, manifiesto)}});
        auto plan = banco.comprobar();
        EXPECT_TRUE(plan.has_value()) << plan.error();
    }
    banco.servidor.servir({{"/patch/manifest.json", manifiesto},
                           {"/patch/manifest.json.sig", firma_de(clave_nueva(), manifiesto)}});
    EXPECT_FALSE(banco.comprobar().has_value());
}

TEST(FirmaManifiesto, every_missing_or_wrong_signature_fails_before_anything_is_written) {
    auto otra = clave_nueva();
    const std::string prefijo = "The patch is not signed by the game's publisher: ";
    struct Caso {
        const char* nombre;
        std::string cuerpo_manifiesto;
        std::function<prueba::RespuestaGuionada(const Banco&)> firma;
        std::string motivo;  // lo que sigue al prefijo, hasta donde depende del caso
    } casos[] = {
        {"sin firma (404)", manifiesto,
         [](const Banco&) { return prueba::RespuestaGuionada{.codigo = 404, .cuerpo = "<html/>"}; },
         "no signature at "},
        {"firma vacía", manifiesto, [](const Banco&) { return prueba::RespuestaGuionada{}; },
         "the signature at "},
        {"firma truncada", manifiesto,
         [](const Banco& b) {
             auto firma = firma_de(b.clave, manifiesto);
             return prueba::RespuestaGuionada{.cuerpo = firma.substr(0, firma.size() - 1)};
         },
         "the signature at "},
        {"cortada a mitad", manifiesto,
         [](const Banco& b) {
             return prueba::RespuestaGuionada{.cuerpo = firma_de(b.clave, manifiesto),
                                              .cortar_tras = 20};
         },
         "error decoding response body"},
        {"de otra clave", manifiesto,
         [&otra](const Banco&) {
             return prueba::RespuestaGuionada{.cuerpo = firma_de(otra, manifiesto)};
         },
         "the signature does not match this manifest"},
        {"de otro manifiesto", manifiesto,
         [](const Banco& b) {
             return prueba::RespuestaGuionada{.cuerpo = firma_de(b.clave, manifiesto + " ")};
         },
         "the signature does not match this manifest"},
        {"manifiesto cambiado en un byte", std::string(manifiesto).replace(30, 1, "2"),
         [](const Banco& b) {
             return prueba::RespuestaGuionada{.cuerpo = firma_de(b.clave, manifiesto)};
         },
         "the signature does not match this manifest"},
        {"firma en un 200 con HTML", manifiesto,
         [](const Banco&) { return prueba::RespuestaGuionada{.cuerpo = "<html>ok</html>"}; },
         "the signature at "},
    };
    for (const auto& caso : casos) {
        Banco banco;
        banco.servidor.guion([&](const prueba::PeticionRecibida& peticion) {
            if (peticion.ruta == "/patch/manifest.json")
                return prueba::RespuestaGuionada{.cuerpo = caso.cuerpo_manifiesto};
            return caso.firma(banco);
        });
        auto plan = banco.comprobar();
        ASSERT_FALSE(plan.has_value()) << caso.nombre;
        EXPECT_TRUE(plan.error().starts_with(prefijo + caso.motivo))
            << caso.nombre << ": " << plan.error();
        EXPECT_TRUE(std::filesystem::is_empty(banco.carpeta.ruta())) << caso.nombre;
    }
}

TEST(FirmaManifiesto, a_pair_from_two_patches_is_asked_for_once_more_and_then_refused) {
    // Mientras el operador sube: la firma nueva ya está, el manifiesto nuevo aún no.
    const std::string nuevo = firmable(101, "adios\n");
    for (bool termina_la_subida : {true, false}) {
        Banco banco;
        int manifiestos = 0;
        banco.servidor.guion([&](const prueba::PeticionRecibida& peticion) {
            if (peticion.ruta == "/patch/manifest.json")
                return prueba::RespuestaGuionada{
                    .cuerpo = ++manifiestos > 1 && termina_la_subida ? nuevo : manifiesto};
            return prueba::RespuestaGuionada{.cuerpo = firma_de(banco.clave, nuevo)};
        });
        auto plan = banco.comprobar();
        EXPECT_EQ(banco.servidor.peticiones().size(), 4u);
        if (termina_la_subida) {
            ASSERT_TRUE(plan.has_value()) << plan.error();
            EXPECT_EQ(plan->pendientes.front().sha256, prueba::sha256_hex("adios\n"));
        } else {
            ASSERT_FALSE(plan.has_value());
            EXPECT_EQ(plan.error(),
                      "The patch is not signed by the game's publisher: the signature does not "
                      "match this manifest");
        }
    }
}

TEST(FirmaManifiesto, an_unreachable_signature_names_its_url) {
    Banco banco;
    banco.servidor.guion([](const prueba::PeticionRecibida& peticion) {
        if (peticion.ruta == "/patch/manifest.json")
            return prueba::RespuestaGuionada{.cuerpo = manifiesto};
        return prueba::RespuestaGuionada{.pausa_antes = 5000ms};
    });
    banco.ajustes.espera_lectura = 300ms;
    auto plan = banco.comprobar();
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error(),
              "The patch is not signed by the game's publisher: error sending request "
              "for url (" +
                  banco.servidor.base() + "/manifest.json.sig)");
}

TEST(FirmaManifiesto, an_accepted_version_is_remembered_and_an_older_one_then_changes_nothing) {
    Banco banco;
    banco.publicar(firmable(200, "nuevo\n"), "nuevo\n");
    ASSERT_TRUE(banco.comprobar().has_value());
    auto recordada = leer_version_aceptada(banco.carpeta.ruta());
    ASSERT_TRUE(recordada.has_value());
    EXPECT_EQ(*recordada,
              (VersionAceptada{200, "live", prueba::sha256_hex(firmable(200, "nuevo\n"))}));

    // El servidor vuelve a servir un parche anterior, bien firmado: ni se recorre ni se escribe.
    auto antes = banco.carpeta.leer(nombre_version);
    auto cache_antes = banco.carpeta.leer(".tavo-cache.json");
    banco.publicar(firmable(100));
    auto plan = banco.comprobar();
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error(),
              "The patch server offers an older patch (version 100) than this client already has "
              "(version 200): try again later.");
    EXPECT_EQ(banco.carpeta.leer(nombre_version), antes);
    EXPECT_EQ(banco.carpeta.leer(".tavo-cache.json"), cache_antes);

    // Uno más nuevo se acepta y pasa a ser el recordado.
    banco.publicar(firmable(300));
    ASSERT_TRUE(banco.comprobar().has_value());
    EXPECT_EQ(leer_version_aceptada(banco.carpeta.ruta())->sequence, 300u);
}

TEST(FirmaManifiesto, an_update_installs_only_what_the_verified_manifest_publishes) {
    Banco banco;
    banco.publicar(manifiesto);
    AjustesMotor motor{banco.ajustes, {.intentos = 1, .espera_unidad = 1ms, .en_vuelo = 3}};

    // Sin comprobación verificada en este proceso para esta carpeta, ni una petición.
    auto a_mano = Plan{
        .nuevos = 1, .bytes = 5, .pendientes = {{"data/a.txt", prueba::sha256_hex("hola\n"), 5}}};
    std::vector<Progreso> avisos;
    auto emitir = [&](const Progreso& p) { avisos.push_back(p); };
    auto refusado = actualizar(banco.carpeta.texto(), a_mano, motor, emitir);
    EXPECT_FALSE(refusado.ok);
    EXPECT_EQ(refusado.mensaje,
              "This update does not match the signed patch that was checked: check for "
              "updates again.");
    EXPECT_TRUE(banco.servidor.peticiones().empty());

    auto plan = banco.comprobar();
    ASSERT_TRUE(plan.has_value()) << plan.error();
    auto hechas = banco.servidor.peticiones().size();
    // Lo verificado vale sólo para la carpeta comprobada.
    EXPECT_FALSE(actualizar(banco.carpeta.texto() + "/otra", *plan, motor, emitir).ok);
    // Una entrada que el manifiesto no publica así (otro digest, otro tamaño, otro path) se
    // rechaza entera: tampoco lo demás del plan se instala.
    for (auto cambiar : std::vector<std::function<void(ArchivoRemoto&)>>{
             [](ArchivoRemoto& a) { a.sha256 = prueba::sha256_hex("malo\n"); },
             [](ArchivoRemoto& a) { a.size = 6; },
             [](ArchivoRemoto& a) { a.path = "TavoKI.exe"; }}) {
        auto hecho_a_mano = *plan;
        hecho_a_mano.pendientes.push_back(plan->pendientes.front());
        cambiar(hecho_a_mano.pendientes.back());
        auto resultado = actualizar(banco.carpeta.texto(), hecho_a_mano, motor, emitir);
        EXPECT_FALSE(resultado.ok);
        EXPECT_EQ(banco.servidor.peticiones().size(), hechas);
    }
    EXPECT_TRUE(avisos.empty());
    EXPECT_FALSE(std::filesystem::exists(banco.carpeta.ruta() / "data"));

    auto instalado = actualizar(banco.carpeta.texto(), *plan, motor, emitir);
    EXPECT_TRUE(instalado.ok) << instalado.mensaje;
    EXPECT_EQ(banco.carpeta.leer("data/a.txt"), "hola\n");
}

}  // namespace
}  // namespace tavoki
