#include "plataforma/error_sistema.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavoki {
namespace {

// La descripción del sistema, sin salto de línea, y " (os error N)" con el código tal cual.
TEST(ErrorSistema, is_the_system_description_followed_by_the_code) {
#ifdef _WIN32
    for (int codigo : {2, 5, 32}) {
        auto texto = texto_error_so(std::error_code(codigo, std::system_category()));
        std::string cola = " (os error " + std::to_string(codigo) + ")";
        ASSERT_TRUE(texto.ends_with(cola)) << texto;
        auto descripcion = texto.substr(0, texto.size() - cola.size());
        EXPECT_FALSE(descripcion.empty()) << texto;
        EXPECT_EQ(descripcion.find_first_of("\r\n"), std::string::npos) << texto;
        EXPECT_NE(descripcion.back(), ' ') << texto;
    }
#else
    EXPECT_EQ(texto_errno(13), "Permission denied (os error 13)");
    EXPECT_EQ(texto_error_so(std::error_code(2, std::system_category())),
              "No such file or directory (os error 2)");
#endif
}

}  // namespace
}  // namespace tavoki
