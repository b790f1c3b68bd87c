#include "plataforma/minusculas.hpp"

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

}  // namespace
}  // namespace tavoki
