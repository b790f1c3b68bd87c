/*
 * Checks `base64` and `desde_base64` against known pairs in both directions, and checks that
 * malformed text gives no value.
 */
#include "actualizador/base64.hpp"

#include <gtest/gtest.h>

namespace tavoki {
namespace {

// Views the text without copying it, so the text must outlive the span.
std::span<const unsigned char> bytes(std::string_view texto) {
    return {reinterpret_cast<const unsigned char*>(texto.data()), texto.size()};
}

TEST(Base64, encodes_and_decodes_the_standard_vectors) {
    // RFC 4648, sección 10.
    std::pair<std::string, std::string> vectores[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [claro, codificado] : vectores) {
        EXPECT_EQ(base64(bytes(claro)), codificado);
        EXPECT_EQ(desde_base64(codificado), claro) << codificado;
    }
    // Line breaks are skipped when decoding.
    EXPECT_EQ(desde_base64("Zm9v\r\nYmFy\n"), "foobar");
}

// "Zh==" has correct padding but is refused because its unused low bits are not zero; "Zg==" is
// the one spelling of "f".
TEST(Base64, refuses_anything_but_one_exact_encoding) {
    for (const char* texto :
         {"Zg=", "Zg", "Z===", "Zh==", "Zm9=", "Zm9v=", "Zm=9", "Zm9v!AAA", "=Zm9", "Zm9vYg==Zg=="})
        EXPECT_FALSE(desde_base64(texto).has_value()) << texto;
}

}  // namespace
}  // namespace tavoki
