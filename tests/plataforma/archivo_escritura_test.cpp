/*
 * Checks ArchivoEscritura against real files in a temporary folder: how each opening mode treats
 * earlier content, whether others can read during a write, and which error a missing folder gives.
 * Most cases go through one helper that opens, writes the pieces, finishes and reads the file
 * back, so successive calls on the same folder build on what the previous one left.
 */
#include "plataforma/archivo_escritura.hpp"

#include <gtest/gtest.h>

#include <string>

#include "apoyo/carpeta_temporal.hpp"
#include "plataforma/archivo_lectura.hpp"
#include "plataforma/error_sistema.hpp"

namespace tavoki {
namespace {

using prueba::CarpetaTemporal;

std::string escrito(const CarpetaTemporal& carpeta, Apertura apertura,
                    std::initializer_list<std::string_view> trozos) {
    ArchivoEscritura archivo;
    auto abierto = archivo.abrir(carpeta.ruta() / "t.part", apertura);
    // gtest evaluates the streamed message only when the check fails, so error() isn't touched on
    // success.
    EXPECT_TRUE(abierto.has_value()) << abierto.error();
    for (auto trozo : trozos) {
        auto hecho = archivo.escribir(trozo);
        EXPECT_TRUE(hecho.has_value()) << hecho.error();
    }
    // Finishing comes before reading back, so that nothing still held by the writer is missing
    // from the result.
    auto terminado = archivo.terminar();
    EXPECT_TRUE(terminado.has_value()) << terminado.error();
    EXPECT_FALSE(archivo.abierto());
    return carpeta.leer("t.part");
}

TEST(ArchivoEscritura, from_scratch_replaces_and_at_the_end_appends) {
    CarpetaTemporal carpeta;
    EXPECT_EQ(escrito(carpeta, Apertura::al_final, {"ab", "", "c"}), "abc");  // lo crea
    EXPECT_EQ(escrito(carpeta, Apertura::al_final, {"de"}), "abcde");
    EXPECT_EQ(escrito(carpeta, Apertura::desde_cero, {"x"}), "x");
    // With no pieces, opening alone must empty the file. The large append below relies on it
    // starting from nothing.
    EXPECT_EQ(escrito(carpeta, Apertura::desde_cero, {}), "");
    std::string grande(3 << 20, 'g');
    EXPECT_EQ(escrito(carpeta, Apertura::al_final, {grande, "h"}), grande + "h");
}

TEST(ArchivoEscritura, others_can_read_the_file_while_it_is_written) {
    CarpetaTemporal carpeta;
    ArchivoEscritura archivo;
    ASSERT_TRUE(archivo.abrir(carpeta.ruta() / "t.part", Apertura::desde_cero).has_value());
    ASSERT_TRUE(archivo.escribir("hola").has_value());
    // The writer is still open here; on Windows this open would fail if it didn't share reading.
    auto lector = ArchivoLectura::abrir(carpeta.ruta() / "t.part");
    EXPECT_TRUE(lector.has_value()) << lector.error();
    ASSERT_TRUE(archivo.terminar().has_value());
}

TEST(ArchivoEscritura, a_missing_folder_gives_the_system_text) {
    CarpetaTemporal carpeta;
    ArchivoEscritura archivo;
    auto abierto = archivo.abrir(carpeta.ruta() / "no-esta" / "t.part", Apertura::al_final);
    ASSERT_FALSE(abierto.has_value());
    EXPECT_FALSE(archivo.abierto());
#ifdef _WIN32
    // Code 3 is a missing path, not the missing file of code 2.
    EXPECT_EQ(abierto.error(), texto_error_so(std::error_code(3, std::system_category())));
#else
    EXPECT_EQ(abierto.error(), "No such file or directory (os error 2)");
#endif
}

}  // namespace
}  // namespace tavoki
