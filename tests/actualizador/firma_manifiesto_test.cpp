// La comprobación con clave de publicador, contra el servidor guionado: sólo un manifiesto con
// su firma llega a leerse, y ninguna firma que falte o no valga deja escribir nada.
#include <gtest/gtest.h>

#include "actualizador/comprobar.hpp"
#include "actualizador/formatos_p256.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/servidor_prueba.hpp"

namespace tavoki {
namespace {

using namespace std::chrono_literals;

const std::string manifiesto = R"({"generated":"2026-12-01T10:00:00Z","count":1,"totalSize":5,)"
                               R"("files":[{"path":"data/a.txt","sha256":")" +
                               prueba::sha256_hex("hola\n") + R"(","size":5}]})";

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
    AjustesHttp ajustes{servidor.base(), servidor.raiz_pem(), 2000ms, 2000ms,
                        escribir_clave_publica(clave.publica)};

    std::expected<Plan, std::string> comprobar() {
        return tavoki::comprobar(carpeta.texto(), TipoComprobacion::normal, ajustes, std::nullopt);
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

}  // namespace
}  // namespace tavoki
