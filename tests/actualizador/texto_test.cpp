/*
 * Checks case folding, repair of malformed UTF-8 and conversion between text and paths against
 * literal UTF-8 inputs. The first two run over tables of input and expected output, so a new case
 * is one more row. The path tests go from text to path and back, or start from a path with raw
 * bytes.
 */
#include "actualizador/texto.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tavoki {
namespace {

TEST(Minusculas, lowers_ascii_and_non_ascii_letters_and_keeps_everything_else) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"LAUNCHER.EXE", "launcher.exe"},
        {"TavoKI-Launcher.exe", "tavoki-launcher.exe"},
        {"ÉCOLE.EXE", "école.exe"},
        {"ÑANDÚ ΣΟΦΙΑ Жук", "ñandú σοφια жук"},
        {"𐐀", "𐐨"},  // fuera del plano básico
        {"yA_1/2\\ß", "ya_1/2\\ß"},
        {"", ""},
    };
    for (const auto& [entrada, esperado] : casos)
        EXPECT_EQ(minusculas(entrada), esperado) << entrada;
}

TEST(Utf8Reparado, replaces_each_maximal_invalid_part_with_one_replacement_character) {
    const std::string r = "\xEF\xBF\xBD";
    // One replacement covers the longest run that could still begin a character: E2 82 lacks just
    // its third byte and gives one, while A0 may not follow ED, so ED A0 80 gives three. The
    // literal is split after \xFF because the hex escape would take the b as another digit.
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

TEST(RutaYTexto, round_trip_keeps_utf8_text) {
    for (std::string texto : {"data/ñandú.bin", "C:/Corvane/client", "a b/c"})
        EXPECT_EQ(texto_desde_ruta(ruta_desde_texto(texto)), texto);
}

#ifndef _WIN32
// Outside Windows a path holds raw bytes, so a lone FF can get into it.
TEST(RutaYTexto, a_path_that_is_not_utf8_becomes_valid_text) {
    EXPECT_EQ(texto_desde_ruta(std::filesystem::path("data/a\xFFz")), "data/a\xEF\xBF\xBDz");
}
#endif

}  // namespace
}  // namespace tavoki
