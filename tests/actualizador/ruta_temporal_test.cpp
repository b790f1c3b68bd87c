#include "actualizador/ruta_temporal.hpp"

#include <gtest/gtest.h>

#include "plataforma/ruta_texto.hpp"

namespace tavoki {
namespace {

namespace fs = std::filesystem;

TEST(RutaTemporal, takes_the_extension_rule_and_the_first_eight_characters_of_the_digest) {
    struct Caso {
        const char* destino;
        const char* sha256;
        const char* esperado;
    };
    const Caso casos[] = {
        {"/c/data/pack.dat", "0a1b2c3d4e5f", "/c/data/pack.dat.0a1b2c3d.part"},
        {"/c/readme", "0a1b2c3d4e5f", "/c/readme..0a1b2c3d.part"},
        {"/c/readme.", "0a1b2c3d4e5f", "/c/readme..0a1b2c3d.part"},
        {"/c/.hidden", "0a1b2c3d4e5f", "/c/.hidden..0a1b2c3d.part"},
        {"/c/a.tar.gz", "0a1b2c3d4e5f", "/c/a.tar.gz.0a1b2c3d.part"},
        {"/c/.cfg.ini", "0a1b2c3d4e5f", "/c/.cfg.ini.0a1b2c3d.part"},
        {"/c/pack.dat", "abc", "/c/pack.dat.abc.part"},
        {"/c/pack.dat", "", "/c/pack.dat..part"},
        // Un digest que no es hexadecimal no saca el temporal de su carpeta.
        {"/c/pack.dat", "../../x", "/c/pack.dat..._.._x.part"},
        // Ocho caracteres, no ocho bytes: ninguna letra queda partida.
        {"/c/pack.dat", "ééééééééééé", "/c/pack.dat.éééééééé.part"},
    };
    // Por ruta_desde_texto: en Windows un `path` de texto estrecho no se lee como UTF-8.
    for (const auto& caso : casos)
        EXPECT_EQ(ruta_temporal(ruta_desde_texto(caso.destino), caso.sha256),
                  ruta_desde_texto(caso.esperado))
            << caso.destino << " " << caso.sha256;
}

}  // namespace
}  // namespace tavoki
