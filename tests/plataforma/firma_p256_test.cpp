// ECDSA P-256 del sistema: un vector conocido (RFC 6979, A.2.5, "sample" con SHA-256) y sus
// variaciones, y claves nuevas que firman y verifican.
#include "plataforma/firma_p256.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavoki {
namespace {

// Tests P-256 signing and verification from both sides. The hex constants are decoded once at
// start-up and shared: the first test verifies them, then alters one part at a time and expects a
// refusal, while the others sign with fresh keys or with the known one. A public key is 64 bytes,
// x then y, and a signature is 64 bytes, r then s, so offset 32 starts the second half.
template <std::size_t N>
std::array<unsigned char, N> desde_hex(std::string_view hex) {
    std::array<unsigned char, N> bytes{};
    // Two digits make one byte: "C9AF" gives 0xC9 at i = 0 and 0xAF at i = 1. A string with whole
    // pairs missing makes substr or stoi throw.
    for (std::size_t i = 0; i < N; ++i)
        bytes[i] =
            static_cast<unsigned char>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    return bytes;
}

const auto vector_d =
    desde_hex<32>("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721");
const auto vector_publica = desde_hex<64>(
    "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"
    "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299");
const auto vector_firma = desde_hex<64>(
    "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716"
    "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8");
// El orden del grupo: un s igual a n está fuera de rango.
const auto orden_n =
    desde_hex<32>("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");

TEST(FirmaP256, verifies_the_known_vector_and_nothing_changed_from_it) {
    EXPECT_TRUE(verificar_p256(vector_publica, "sample", vector_firma));

    struct Caso {
        const char* nombre;
        // Each case starts as the valid vector, so a refusal can come only from the part that the
        // case changes.
        PuntoP256 publica = vector_publica;
        std::string mensaje = "sample";
        FirmaP256 firma = vector_firma;
    };
    std::vector<Caso> casos(7);
    casos[0].nombre = "otro mensaje";
    casos[0].mensaje = "samplf";
    casos[1].nombre = "mensaje vacío";
    casos[1].mensaje = "";
    casos[2].nombre = "r cambiado";
    casos[2].firma[31] ^= 1;
    casos[3].nombre = "s cambiado";
    casos[3].firma[63] ^= 0x80;
    casos[4].nombre = "r cero";
    // r and s must both lie between 1 and n - 1. This case takes the value just below that range
    // and the next one the value just above it.
    std::fill_n(casos[4].firma.begin(), 32, 0);
    casos[5].nombre = "s igual al orden";
    std::ranges::copy(orden_n, casos[5].firma.begin() + 32);
    casos[6].nombre = "punto fuera de la curva";
    casos[6].publica[63] ^= 1;
    for (const auto& caso : casos)
        EXPECT_FALSE(verificar_p256(caso.publica, caso.mensaje, caso.firma)) << caso.nombre;

    // Both halves are still in range after the swap, so a range check alone would let this one
    // through.
    FirmaP256 cruzada;  // s || r
    std::copy(vector_firma.begin() + 32, vector_firma.end(), cruzada.begin());
    std::copy(vector_firma.begin(), vector_firma.begin() + 32, cruzada.begin() + 32);
    EXPECT_FALSE(verificar_p256(vector_publica, "sample", cruzada));
}

TEST(FirmaP256, a_new_key_signs_what_its_public_half_verifies) {
    auto clave = generar_p256();
    ASSERT_TRUE(clave.has_value()) << clave.error();
    auto otra = generar_p256();
    ASSERT_TRUE(otra.has_value()) << otra.error();
    EXPECT_NE(clave->d, otra->d);

    std::string mensaje(100'000, 'm');
    auto firma = firmar_p256(*clave, mensaje);
    ASSERT_TRUE(firma.has_value()) << firma.error();
    EXPECT_TRUE(verificar_p256(clave->publica, mensaje, *firma));
    // The same message and signature under another valid key: the result must depend on the public
    // key.
    EXPECT_FALSE(verificar_p256(otra->publica, mensaje, *firma));
    EXPECT_FALSE(verificar_p256(clave->publica, mensaje + "\n", *firma));

    // ECDSA elige un k aleatorio por firma: dos firmas distintas, las dos válidas.
    auto segunda = firmar_p256(*clave, mensaje);
    ASSERT_TRUE(segunda.has_value());
    EXPECT_NE(*firma, *segunda);
    EXPECT_TRUE(verificar_p256(clave->publica, mensaje, *segunda));
}

TEST(FirmaP256, the_known_private_key_signs_and_a_mismatched_pair_is_refused) {
    ClavePrivadaP256 clave{vector_d, vector_publica};
    auto firma = firmar_p256(clave, "sample");
    ASSERT_TRUE(firma.has_value()) << firma.error();
    EXPECT_TRUE(verificar_p256(vector_publica, "sample", *firma));

    auto otra = generar_p256();
    ASSERT_TRUE(otra.has_value());
    // The public half does not belong to d, so signing must give an error instead of a signature
    // that this public key would reject.
    EXPECT_FALSE(firmar_p256(ClavePrivadaP256{vector_d, otra->publica}, "sample").has_value());
}

}  // namespace
}  // namespace tavoki
