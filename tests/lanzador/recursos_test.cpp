// Las imágenes y recursos de Windows que se entregan ya generados (art/dibujar.py): si alguien
// los regenera con otra medida, sin alfa o con un ICO de mapas de bits, lo dice esta prueba.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const std::filesystem::path raiz = TAVOKI_FUENTES;

// Binary mode keeps Windows from turning CR LF into LF, which would shift the fixed offsets read
// below. A file that can't be opened gives an empty string, which the callers catch by its size.
std::string leer(const std::filesystem::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Each char goes through uint8_t first, since a signed char of 0x80 or more would spread its sign
// over the higher bytes. The bytes 00 00 00 C3 give 195. There is no bounds check: the caller
// makes sure that i + 3 is inside the data.
std::uint32_t be32(const std::string& d, std::size_t i) {
    return std::uint32_t(std::uint8_t(d[i])) << 24 | std::uint32_t(std::uint8_t(d[i + 1])) << 16 |
           std::uint32_t(std::uint8_t(d[i + 2])) << 8 | std::uint8_t(d[i + 3]);
}

// Runs from the last byte to the first, so the byte at i ends up lowest: 20 00 read with bytes = 2
// gives 32. The result holds at most 4 bytes, and the caller checks the bounds.
std::uint32_t le(const std::string& d, std::size_t i, int bytes) {
    std::uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = v << 8 | std::uint8_t(d[i + k]);
    return v;
}

struct Cabecera {
    std::uint32_t ancho = 0;
    std::uint32_t alto = 0;
    int bits = 0;
    int tipo_color = 0;
};

// La cabecera IHDR de un PNG, o ancho 0 si los datos no empiezan como un PNG.
Cabecera cabecera_png(const std::string& d) {
    static const std::string firma = "\x89PNG\r\n\x1a\n";
    // 33 bytes are the 8 of the signature plus the whole IHDR chunk: 4 of length, 4 of type, 13 of
    // data and 4 of CRC. The data therefore starts at 16, with the width there, the height at 20,
    // the depth at 24 and the colour type at 25.
    if (d.size() < 33 || d.compare(0, 8, firma) != 0 || d.compare(12, 4, "IHDR") != 0) return {};
    return {be32(d, 16), be32(d, 20), std::uint8_t(d[24]), std::uint8_t(d[25])};
}

struct CasoPng {
    const char* ruta;
    std::uint32_t lado_x;
    std::uint32_t lado_y;
};

constexpr std::array casos_png{
    CasoPng{"web/logo.png", 195, 203},
    CasoPng{"res/ventana-32.png", 32, 32},
    CasoPng{"res/icons/32x32.png", 32, 32},
    CasoPng{"res/icons/128x128.png", 128, 128},
    CasoPng{"res/icons/128x128@2x.png", 256, 256},
};

TEST(Recursos, every_delivered_image_has_its_size_and_is_eight_bit_rgba) {
    for (const auto& caso : casos_png) {
        // The checks below print only numbers, so the trace tells which image failed.
        SCOPED_TRACE(caso.ruta);
        const auto c = cabecera_png(leer(raiz / caso.ruta));
        EXPECT_EQ(c.ancho, caso.lado_x);
        EXPECT_EQ(c.alto, caso.lado_y);
        EXPECT_EQ(c.bits, 8);
        EXPECT_EQ(c.tipo_color, 6);  // RGBA
    }
}

TEST(Recursos, the_executables_icon_holds_six_32_bit_png_images) {
    const auto ico = leer(raiz / "res/icons/icon.ico");
    // ASSERT and not EXPECT: the reads that follow index the data unchecked, so a short or missing
    // file has to stop the test here.
    ASSERT_GE(ico.size(), 6u);
    ASSERT_EQ(le(ico, 0, 2), 0u);
    ASSERT_EQ(le(ico, 2, 2), 1u);  // icono, no cursor
    constexpr std::array<std::uint32_t, 6> lados{16, 24, 32, 48, 64, 256};
    ASSERT_EQ(le(ico, 4, 2), lados.size());
    // The 6 byte header and six entries of 16 bytes: 102 bytes before any image.
    ASSERT_GE(ico.size(), 6 + 16 * lados.size());
    for (std::size_t n = 0; n < lados.size(); ++n) {
        SCOPED_TRACE(lados[n]);
        const std::size_t e = 6 + 16 * n;
        // The directory has one byte for each side, so 256 doesn't fit and is written as 0.
        const std::uint32_t en_directorio = lados[n] == 256 ? 0 : lados[n];
        EXPECT_EQ(le(ico, e, 1), en_directorio);
        EXPECT_EQ(le(ico, e + 1, 1), en_directorio);
        EXPECT_EQ(le(ico, e + 4, 2), 1u);   // planos
        EXPECT_EQ(le(ico, e + 6, 2), 32u);  // bits por píxel
        const auto tamano = le(ico, e + 8, 4);
        const auto inicio = le(ico, e + 12, 4);
        // Added in 64 bits so that two large 32-bit values can't wrap round and pass; substr would
        // throw if the start lay past the end.
        ASSERT_LE(std::uint64_t(inicio) + tamano, ico.size());
        const auto c = cabecera_png(ico.substr(inicio, tamano));
        EXPECT_EQ(c.ancho, lados[n]);
        EXPECT_EQ(c.alto, lados[n]);
        EXPECT_EQ(c.tipo_color, 6);
    }
}

// Compila res/tavoki.rc como lo hará la compilación de Windows y lo vuelve a texto, para ver
// que el manifiesto, el icono y la versión llegan de verdad al recurso compilado.
TEST(Recursos, the_resource_file_compiles_with_manifest_icon_and_version) {
    if (std::system("x86_64-w64-mingw32-windres --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sin x86_64-w64-mingw32-windres";
    const auto tmp =
        std::filesystem::temp_directory_path() /
        ("tavoki-recursos-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(tmp);
    const auto res = tmp / "tavoki.res";
    const auto texto = tmp / "tavoki.txt";
    // The first command compiles to COFF and the second turns that back into text. With && a
    // failed compilation also makes the whole order fail.
    const auto orden = "x86_64-w64-mingw32-windres \"" + (raiz / "res/tavoki.rc").string() +
                       "\" -O coff -o \"" + res.string() +
                       "\" && x86_64-w64-mingw32-windres -J coff -i \"" + res.string() +
                       "\" -O rc -o \"" + texto.string() + "\"";
    ASSERT_EQ(std::system(orden.c_str()), 0);
    const auto rc = leer(texto);
    std::filesystem::remove_all(tmp);

    // These are the spellings windres prints, not those of the source: inside the manifest text
    // each quote comes out doubled.
    for (const char* esperado :
         {"Type: group icon", "Type: 24",  // RT_MANIFEST
          "FILEVERSION 0, 1, 0, 0", "PRODUCTVERSION 0, 1, 0, 0", R"(VALUE "CompanyName", "tavoki")",
          R"(VALUE "FileDescription", "TavoKI")", R"(VALUE "FileVersion", "0.1.0")",
          R"(VALUE "ProductName", "TavoKI")", R"(VALUE "ProductVersion", "0.1.0")",
          R"(level=""requireAdministrator"" uiAccess=""false"")",
          R"(name=""Microsoft.Windows.Common-Controls"" version=""6.0.0.0"")"}) {
        EXPECT_NE(rc.find(esperado), std::string::npos) << esperado;
    }
}

}  // namespace
