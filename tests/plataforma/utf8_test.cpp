#include "plataforma/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tavoki {
namespace {

TEST(Utf8Reparado, replaces_each_maximal_invalid_part_with_one_replacement_character) {
    const std::string r = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"válido ✓ 𝄞", "válido ✓ 𝄞"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xC3", r},  // cortado al final
        {"\xE2\x82"
         "x",
         r + "x"},                            // principio válido de tres bytes: uno solo
        {"\xF0\x9F\x98", r},                  // principio válido de cuatro bytes
        {"\xC0\x80", r + r},                  // forma larga
        {"\xED\xA0\x80", r + r + r},          // sustituto UTF-16
        {"\xF4\x90\x80\x80", r + r + r + r},  // más allá de U+10FFFF
        {"\x80\xBF", r + r},                  // continuaciones sueltas
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [entrada, esperado] : casos) EXPECT_EQ(utf8_reparado(entrada), esperado);
}

}  // namespace
}  // namespace tavoki
