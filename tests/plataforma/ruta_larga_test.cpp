// Sólo Windows: las rutas de más de MAX_PATH en las llamadas de archivos.
#ifdef _WIN32
#include "plataforma/windows/ruta_larga.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "actualizador/carpeta.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "plataforma/archivo_escritura.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/listado_carpeta.hpp"

namespace tavoki {
namespace {

using prueba::CarpetaTemporal;

TEST(RutaLarga, a_short_path_goes_as_it_is) {
    EXPECT_EQ(ruta_larga(L"C:\\Juegos\\TavoKI\\data\\a.bin"), L"C:\\Juegos\\TavoKI\\data\\a.bin");
    EXPECT_EQ(ruta_larga(L"data/a.bin"), L"data/a.bin");
}

TEST(RutaLarga, a_long_path_gets_the_prefix_normalized_with_backslashes) {
    std::wstring nombre(120, L'n');
    auto larga = ruta_larga(L"C:/Juegos/" + nombre + L"/./x/../" + nombre + L"/a.bin");
    EXPECT_EQ(larga, L"\\\\?\\C:\\Juegos\\" + nombre + L"\\" + nombre + L"\\a.bin");
    auto compartida = ruta_larga(L"\\\\servidor\\juegos\\" + nombre + L"\\" + nombre);
    EXPECT_EQ(compartida, L"\\\\?\\UNC\\servidor\\juegos\\" + nombre + L"\\" + nombre);
    std::wstring ya = L"\\\\?\\C:\\" + nombre + L"\\" + nombre + L"\\" + nombre;
    EXPECT_EQ(ruta_larga(ya), ya);
}

struct Nombres final : VisitaCarpeta {
    std::vector<std::string> vistos;
    bool entrar(const IdentidadCarpeta&) override { return true; }
    void nombre(std::string_view nombre, bool) override { vistos.emplace_back(nombre); }
};

// Más de 300 caracteres: escribir, examinar, digerir, listar y reemplazar.
TEST(RutaLarga, files_beyond_max_path_are_written_read_listed_and_replaced) {
    CarpetaTemporal carpeta;
    auto honda = carpeta.ruta();
    for (int i = 0; i < 4; ++i) {
        honda /= std::wstring(80, static_cast<wchar_t>(L'a' + i));
        ASSERT_TRUE(CreateDirectoryW(ruta_larga(honda).c_str(), nullptr)) << GetLastError();
    }
    ASSERT_GT(honda.native().size(), 330u);
    ArchivoEscritura archivo;
    auto abierto = archivo.abrir(honda / L"nuevo.part", Apertura::desde_cero);
    ASSERT_TRUE(abierto.has_value()) << abierto.error();
    ASSERT_TRUE(archivo.escribir("abc").has_value());
    ASSERT_TRUE(archivo.terminar().has_value());

    auto estado = estado_archivo(honda / L"nuevo.part");
    ASSERT_TRUE(estado.has_value()) << estado.error();
    EXPECT_EQ(estado->tamano, 3u);
    auto digest = digest_archivo(honda / L"nuevo.part");
    ASSERT_TRUE(digest.has_value()) << digest.error();
    EXPECT_EQ(*digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Nombres nombres;
    ASSERT_TRUE(listar_carpeta(honda, nombres));
    EXPECT_EQ(nombres.vistos, std::vector<std::string>{"nuevo.part"});
    auto hecho = renombrar_reemplazando(honda / L"nuevo.part", honda / L"a.bin");
    EXPECT_TRUE(hecho.has_value()) << hecho.error().texto;
}

}  // namespace
}  // namespace tavoki
#endif
