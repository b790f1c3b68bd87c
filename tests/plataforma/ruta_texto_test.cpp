#include "plataforma/ruta_texto.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavoki {
namespace {

TEST(RutaYTexto, round_trip_keeps_utf8_text) {
    for (std::string texto : {"data/ñandú.bin", "C:/Corvane/client", "a b/c"})
        EXPECT_EQ(texto_desde_ruta(ruta_desde_texto(texto)), texto);
}

#ifndef _WIN32
TEST(RutaYTexto, a_path_that_is_not_utf8_becomes_valid_text) {
    EXPECT_EQ(texto_desde_ruta(std::filesystem::path("data/a\xFFz")), "data/a\xEF\xBF\xBDz");
}
#endif

}  // namespace
}  // namespace tavoki
