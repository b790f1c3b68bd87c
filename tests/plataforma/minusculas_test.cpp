#include "plataforma/minusculas.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tavoki {
namespace {

// La misma tabla en Linux y en Windows: la de minúsculas de Unicode, punto a punto.
TEST(Minusculas, lowers_ascii_and_non_ascii_letters_and_keeps_everything_else) {
    // clang-format off
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"LAUNCHER.EXE", "launcher.exe"},
        {"TavoKI-Launcher.exe", "tavoki-launcher.exe"},
        {"ÉCOLE.EXE", "école.exe"},
        {"ÑANDÚ ΣΟΦΙΑ Жук", "ñandú σοφια жук"},
        {"yA_1/2\\ß", "ya_1/2\\ß"},
        {"", ""},
        // Fuera del plano básico: deseret, osage, húngaro antiguo, warang citi, medefaidrin, adlam.
        {"\U00010400\U000104B0\U00010C80", "\U00010428\U000104D8\U00010CC0"},
        {"\U000118A0\U00016E40\U0001E900", "\U000118C0\U00016E60\U0001E922"},
        {"A\U00010400.EXE", "a\U00010428.exe"},
        // Los que las reglas de nombres de Windows dejan: İ, ẞ, ǅ (título), Ω (ohmio), K (kelvin).
        {"\u0130\u1E9E\u01C5", "i\u00DF\u01C6"},
        {"\u2126\u212A", "\u03C9k"},
        // Anchas, georgiano y cherokee.
        {"\uFF21\u10A0\u13A0", "\uFF41\u2D00\uAB70"},
        // Ya minúsculas, y lo que no es letra: igual.
        {"\U00010428\uAB70\u00DF 7\U0001F600", "\U00010428\uAB70\u00DF 7\U0001F600"},
    };
    // clang-format on
    for (const auto& [entrada, esperado] : casos)
        EXPECT_EQ(minusculas(entrada), esperado) << entrada;
}

}  // namespace
}  // namespace tavoki
