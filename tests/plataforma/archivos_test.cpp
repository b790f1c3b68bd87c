#include "plataforma/archivos.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>

#include "apoyo/carpeta_temporal.hpp"

namespace tavoki {
namespace {

using prueba::CarpetaTemporal;

TEST(RenombrarReemplazando, replaces_the_target_in_one_step) {
    CarpetaTemporal carpeta;
    auto origen = carpeta.escribir("nuevo.part", "nuevo");
    auto destino = carpeta.escribir("data/\xC3\xA9.bin", "viejo");
    auto hecho = renombrar_reemplazando(origen, destino);
    ASSERT_TRUE(hecho.has_value()) << hecho.error().texto;
    EXPECT_EQ(carpeta.leer("data/\xC3\xA9.bin"), "nuevo");
    EXPECT_FALSE(std::filesystem::exists(origen));
}

TEST(RenombrarReemplazando, a_missing_source_is_not_in_use) {
    CarpetaTemporal carpeta;
    auto hecho = renombrar_reemplazando(carpeta.ruta() / "no-esta", carpeta.ruta() / "destino");
    ASSERT_FALSE(hecho.has_value());
    EXPECT_FALSE(hecho.error().en_uso);
    EXPECT_TRUE(hecho.error().texto.ends_with(" (os error 2)")) << hecho.error().texto;
}

#ifdef _WIN32
// El juego en marcha tiene sus archivos abiertos sin permitir borrarlos: Windows niega el
// reemplazo (código 5 o 32) y el destino queda intacto.
TEST(RenombrarReemplazando, a_target_held_open_without_delete_sharing_is_in_use) {
    CarpetaTemporal carpeta;
    auto origen = carpeta.escribir("nuevo.part", "nuevo");
    auto destino = carpeta.escribir("TavoKI.exe", "en marcha");
    HANDLE abierto = CreateFileW(destino.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(abierto, INVALID_HANDLE_VALUE);
    auto hecho = renombrar_reemplazando(origen, destino);
    CloseHandle(abierto);
    ASSERT_FALSE(hecho.has_value());
    EXPECT_TRUE(hecho.error().en_uso) << hecho.error().texto;
    EXPECT_EQ(carpeta.leer("TavoKI.exe"), "en marcha");
    EXPECT_EQ(carpeta.leer("nuevo.part"), "nuevo");
}
#endif

}  // namespace
}  // namespace tavoki
