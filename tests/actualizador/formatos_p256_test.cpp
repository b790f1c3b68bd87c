// Claves y firmas en las formas de OpenSSL. Los textos de abajo los escribió OpenSSL 3 para la
// clave del vector de RFC 6979 (A.2.5): lo que se lee de ellos y lo que se escribe deben
// coincidir byte a byte.
#include "actualizador/formatos_p256.hpp"

#include "actualizador/base64.hpp"
#include "actualizador/hexadecimal.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tavoki {
namespace {

std::string desde_hex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

std::string sec1_de(std::string_view hex) {
    auto der = desde_hex(hex);
    return "-----BEGIN EC PRIVATE KEY-----\n" +
           base64({reinterpret_cast<const unsigned char*>(der.data()), der.size()}) +
           "\n-----END EC PRIVATE KEY-----\n";
}

const std::string vector_d = "c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721";
const std::string vector_punto =
    "60fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6"
    "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299";

// openssl genpkey / openssl pkey
const std::string pkcs8 = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgya+p2EW6dRZrXCFX
Z7HWk05Qw9s26JsSe4piKxIPZyGhRANCAARg/tS6JVqdMclh63TGNW1owEm4kjth
+mzmaWIuYPKftnkD/hAIuLyZpBrp6VYovGTy8bIMLX6fUXejwpTURiKZ
-----END PRIVATE KEY-----
)";
// openssl ecparam -genkey: los parámetros van antes, en su propio bloque
const std::string sec1 = R"(-----BEGIN EC PARAMETERS-----
BggqhkjOPQMBBw==
-----END EC PARAMETERS-----
-----BEGIN EC PRIVATE KEY-----
MHcCAQEEIMmvqdhFunUWa1whV2ex1pNOUMPbNuibEnuKYisSD2choAoGCCqGSM49
AwEHoUQDQgAEYP7UuiVanTHJYet0xjVtaMBJuJI7Yfps5mliLmDyn7Z5A/4QCLi8
maQa6elWKLxk8vGyDC1+n1F3o8KU1EYimQ==
-----END EC PRIVATE KEY-----
)";
// openssl pkey -pubout
const std::string publica = R"(-----BEGIN PUBLIC KEY-----
MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEYP7UuiVanTHJYet0xjVtaMBJuJI7
Yfps5mliLmDyn7Z5A/4QCLi8maQa6elWKLxk8vGyDC1+n1F3o8KU1EYimQ==
-----END PUBLIC KEY-----
)";
// openssl dgst -sha256 -sign, del mensaje "sample"
const std::string firma_openssl = desde_hex(
    "3045022100942ab57bca9b28e4d082987314f447e1e9949c80f8767015ec4fbb7f9967541802202acadc01"
    "34be7434aab9900a1074d113910b5dab402fa476fefa0b3ba975419b");

TEST(FormatosP256, reads_the_keys_in_the_forms_openssl_writes) {
    for (const auto& texto : {pkcs8, sec1, "texto suelto antes\n" + pkcs8}) {
        auto clave = leer_clave_privada(texto);
        ASSERT_TRUE(clave.has_value()) << clave.error() << "\n" << texto;
        EXPECT_EQ(hexadecimal(clave->d), vector_d);
        EXPECT_EQ(hexadecimal(clave->publica), vector_punto);
    }
    auto punto = leer_clave_publica(publica);
    ASSERT_TRUE(punto.has_value()) << punto.error();
    EXPECT_EQ(hexadecimal(*punto), vector_punto);
}

TEST(FormatosP256, writes_keys_exactly_as_openssl_does) {
    auto clave = leer_clave_privada(pkcs8);
    ASSERT_TRUE(clave.has_value());
    EXPECT_EQ(escribir_clave_privada(*clave), pkcs8);
    EXPECT_EQ(escribir_clave_publica(clave->publica), publica);
}

TEST(FormatosP256, refuses_keys_it_cannot_use_and_says_why) {
    struct Caso {
        std::string texto;
        std::string motivo;
    };
    Caso publicas[] = {
        {"", "not a PEM public key"},
        {pkcs8, "not a PEM public key"},
        {"-----BEGIN PUBLIC KEY-----\nMFkw!EwYH\n-----END PUBLIC KEY-----\n",
         "not a PEM public key"},
        {"-----BEGIN PUBLIC KEY-----\nMFkwEwYH\n", "not a PEM public key"},
        // openssl ec -pubout -conv_form compressed
        {"-----BEGIN PUBLIC "
         "KEY-----\nMDkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDIgADYP7UuiVanTHJYet0xjVtaMBJuJI7\n"
         "Yfps5mliLmDyn7Y=\n-----END PUBLIC KEY-----\n",
         "compressed P-256 points are not supported"},
        // Ed25519
        {"-----BEGIN PUBLIC "
         "KEY-----\nMCowBQYDK2VwAyEAOkV5lrtHDRtA99dhu3A3RFqSRE8BCjwVMQXl4ZmZv+0=\n"
         "-----END PUBLIC KEY-----\n",
         "not a P-256 key"},
        // P-384
        {"-----BEGIN PUBLIC "
         "KEY-----\nMHYwEAYHKoZIzj0CAQYFK4EEACIDYgAEc/fvFfNVfE6hnr3z/77IfMQKSgWD80u6\n"
         "3OZS1r9HXI2AipuPB8na/md3A/8nMwKP8XbTXdVGMGgPtPGDd8eD2CQmkTh5d6Y1\n"
         "ag3uvO3VVw9BtDbvae5jQanLfsmkLRbw\n-----END PUBLIC KEY-----\n",
         "not a P-256 key"},
        // la de arriba con un byte de más al final del DER
        {"-----BEGIN PUBLIC "
         "KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEYP7UuiVanTHJYet0xjVtaMBJuJI7\n"
         "Yfps5mliLmDyn7Z5A/4QCLi8maQa6elWKLxk8vGyDC1+n1F3o8KU1EYimQA=\n-----END PUBLIC KEY-----\n",
         "not a P-256 key"},
    };
    for (const auto& caso : publicas) {
        auto punto = leer_clave_publica(caso.texto);
        ASSERT_FALSE(punto.has_value()) << caso.texto;
        EXPECT_NE(punto.error().find(caso.motivo), std::string::npos) << punto.error();
    }

    Caso privadas[] = {
        {publica, "not a PEM private key"},
        // openssl ec -aes128
        {"-----BEGIN EC PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: "
         "AES-128-CBC,5D64\n\nAAAA\n"
         "-----END EC PRIVATE KEY-----\n",
         "encrypted private keys are not supported"},
        {"-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n",
         "encrypted private keys are not supported"},
        // openssl ec -no_public
        {"-----BEGIN EC PRIVATE "
         "KEY-----\nMDECAQEEIMmvqdhFunUWa1whV2ex1pNOUMPbNuibEnuKYisSD2choAoGCCqGSM49\n"
         "AwEH\n-----END EC PRIVATE KEY-----\n",
         "the private key does not hold its public key"},
        {"-----BEGIN PRIVATE KEY-----\nMAA=\n-----END PRIVATE KEY-----\n",
         "not a P-256 private key"},
        // la curva [0] o el punto [1] anuncian un largo que no traen
        {sec1_de("30270201010420" + std::string(64, '0') + "a081"), "not a P-256 private key"},
        {sec1_de("30270201010420" + std::string(64, '0') + "a181"), "not a P-256 private key"},
    };
    for (const auto& caso : privadas) {
        auto clave = leer_clave_privada(caso.texto);
        ASSERT_FALSE(clave.has_value()) << caso.texto;
        EXPECT_NE(clave.error().find(caso.motivo), std::string::npos) << clave.error();
    }
}

TEST(FormatosP256, reads_every_key_of_a_bundle_and_refuses_one_with_a_bad_key) {
    auto otra = generar_p256();
    ASSERT_TRUE(otra.has_value());
    auto dos = leer_claves_publicas(publica + "\n" + escribir_clave_publica(otra->publica));
    ASSERT_TRUE(dos.has_value()) << dos.error();
    ASSERT_EQ(dos->size(), 2u);
    EXPECT_EQ(hexadecimal((*dos)[0]), vector_punto);
    EXPECT_EQ((*dos)[1], otra->publica);

    auto rota = publica + "-----BEGIN PUBLIC KEY-----\nMFkwEwYH\n-----END PUBLIC KEY-----\n";
    EXPECT_FALSE(leer_claves_publicas(rota).has_value());
    EXPECT_FALSE(leer_claves_publicas(publica + "-----BEGIN PUBLIC KEY-----\nMFkw").has_value());
    EXPECT_FALSE(leer_claves_publicas(pkcs8).has_value());
}

TEST(FormatosP256, an_openssl_signature_reads_verifies_and_writes_back_the_same) {
    auto firma = leer_firma(firma_openssl);
    ASSERT_TRUE(firma.has_value());
    auto punto = leer_clave_publica(publica);
    ASSERT_TRUE(punto.has_value());
    EXPECT_TRUE(verificar_p256(*punto, "sample", *firma));
    EXPECT_EQ(escribir_firma(*firma), firma_openssl);
}

TEST(FormatosP256, writes_the_shortest_integers_a_signature_allows) {
    FirmaP256 firma{};
    firma[31] = 1;     // r = 1
    firma[32] = 0x80;  // s con el bit alto: lleva un 0 delante
    EXPECT_EQ(escribir_firma(firma), desde_hex("3026020101022100"
                                               "80" +
                                               std::string(62, '0')));
    EXPECT_EQ(leer_firma(escribir_firma(firma)), firma);
}

TEST(FormatosP256, refuses_every_signature_not_in_its_one_exact_encoding) {
    // Una SEQUENCE con este contenido (en hexadecimal, de menos de 128 bytes).
    auto con = [](const std::string& r, const std::string& s) {
        char largo[17];
        std::snprintf(largo, sizeof largo, "%02zx", (r.size() + s.size()) / 2);
        return desde_hex("30" + std::string(largo) + r + s);
    };
    const std::string r = "020101", s = "020102";
    struct Caso {
        const char* nombre;
        std::string der;
    } casos[] = {
        {"vacía", ""},
        {"cortada", firma_openssl.substr(0, firma_openssl.size() - 1)},
        {"un byte de más", firma_openssl + '\0'},
        {"longitud larga sin necesidad", desde_hex("308106020101020102")},
        {"entero con un cero de más", con("02020001", s)},
        {"entero negativo", con("020180", s)},
        {"entero vacío", con("0200", s)},
        {"entero de 33 bytes", con("022101" + std::string(64, '0'), s)},
        {"tres enteros", con(r, s + "020103")},
        {"un solo entero", con(r, "")},
        {"no es una secuencia", desde_hex("3106020101020102")},
        {"texto", "not a signature"},
    };
    ASSERT_TRUE(leer_firma(con(r, s)).has_value());
    for (const auto& caso : casos) EXPECT_FALSE(leer_firma(caso.der).has_value()) << caso.nombre;
}

}  // namespace
}  // namespace tavoki
