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

// El nombre del sistema, tal cual, sigue abriendo el archivo; su texto sólo informa.
TEST(RutaYTexto, a_system_name_is_appended_as_valid_text) {
#ifdef _WIN32
    // Un sustituto suelto, alto o bajo, y un par bien formado (U+1D11E).
    const std::wstring nombre = L"a\xD800z\xDC00\xD834\xDD1E";
    const std::string esperado = "a\xEF\xBF\xBDz\xEF\xBF\xBD\xF0\x9D\x84\x9E";
#else
    const std::string nombre = "a\xFFz\xED\xA0\x80\xF0\x9D\x84\x9E";
    const std::string esperado =
        "a\xEF\xBF\xBDz\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9D\x84\x9E";
#endif
    std::string texto = "data/";
    anadir_texto_de_nombre(texto, nombre);
    EXPECT_EQ(texto, "data/" + esperado);
}

}  // namespace
}  // namespace tavoki
