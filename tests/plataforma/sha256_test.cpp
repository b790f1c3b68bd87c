#include "plataforma/sha256.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "actualizador/hexadecimal.hpp"

namespace tavoki {
namespace {

std::span<const unsigned char> bytes(std::string_view texto) {
    return {reinterpret_cast<const unsigned char*>(texto.data()), texto.size()};
}

// `datos` entregado en trozos de `paso` bytes (0: de una vez).
std::string sha256_por_trozos(std::string_view datos, std::size_t paso) {
    Sha256 contexto;
    EXPECT_TRUE(contexto.disponible());
    if (paso == 0) paso = datos.size() + 1;
    for (std::size_t i = 0; i < datos.size(); i += paso)
        contexto.anadir(bytes(datos.substr(i, paso)));
    auto digest = contexto.terminar();
    EXPECT_TRUE(digest.has_value());
    return digest ? hexadecimal(std::span(*digest)) : std::string();
}

struct Vector {
    std::string datos;
    const char* digest;
};

// Los vectores de prueba de FIPS 180-2, en cualquier reparto de trozos, también los que cortan
// un bloque de 64 bytes y el millón de "a" de a uno que no divide el bloque.
TEST(Sha256, gives_the_standard_test_vectors_however_the_data_is_split) {
    const Vector vectores[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [datos, digest] : vectores) {
        for (std::size_t paso : {0u, 1u, 63u, 64u, 65u, 4097u}) {
            if (paso == 1 && datos.size() > 100'000) continue;  // demasiadas llamadas, nada nuevo
            EXPECT_EQ(sha256_por_trozos(datos, paso), digest)
                << datos.size() << " bytes de " << paso << " en " << paso;
        }
    }
}

TEST(Sha256, empty_pieces_change_nothing) {
    Sha256 contexto;
    ASSERT_TRUE(contexto.disponible());
    contexto.anadir({});
    contexto.anadir(bytes("ab"));
    contexto.anadir({});
    contexto.anadir(bytes("c"));
    auto digest = contexto.terminar();
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(hexadecimal(std::span(*digest)),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tavoki
