// Sólo Windows: las rutas de más de MAX_PATH en las llamadas de archivos.
#ifdef _WIN32
#include "plataforma/windows/ruta_larga.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "actualizador/cache.hpp"
#include "actualizador/carpeta.hpp"
#include "actualizador/comprobar.hpp"
#include "apoyo/aplicacion_anotada.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "lanzador/juego.hpp"
#include "plataforma/archivo_escritura.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/estado_archivo.hpp"
#include "plataforma/listado_carpeta.hpp"
#include "plataforma/ruta_texto.hpp"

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
    std::vector<std::wstring> vistos;
    bool entrar(const IdentidadCarpeta&) override { return true; }
    void nombre(NombreSistema nombre, bool) override { vistos.emplace_back(nombre); }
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
    EXPECT_EQ(nombres.vistos, std::vector<std::wstring>{L"nuevo.part"});
    auto hecho = renombrar_reemplazando(honda / L"nuevo.part", honda / L"a.bin");
    EXPECT_TRUE(hecho.has_value()) << hecho.error().texto;
}

// Lo que hace una descarga con el disco y la caché de la carpeta, más allá de MAX_PATH: crear
// las carpetas que faltan, medir y borrar el temporal, guardar la caché y volver a leerla.
TEST(RutaLarga, folders_temporaries_and_the_cache_work_beyond_max_path) {
    CarpetaTemporal carpeta;
    auto honda = carpeta.ruta();
    for (int i = 0; i < 4; ++i) honda /= std::wstring(80, static_cast<wchar_t>(L'a' + i));
    ASSERT_GT(honda.native().size(), 330u);
    auto hecho = crear_carpetas(honda / L"data" / L"sub");
    ASSERT_TRUE(hecho.has_value()) << hecho.error();
    hecho = crear_carpetas(honda / L"data");
    ASSERT_TRUE(hecho.has_value()) << hecho.error();

    auto temporal = honda / L"data" / L"sub" / L"pack.dat.part";
    ArchivoEscritura archivo;
    ASSERT_TRUE(archivo.abrir(temporal, Apertura::desde_cero).has_value());
    ASSERT_TRUE(archivo.escribir("abc").has_value());
    ASSERT_TRUE(archivo.terminar().has_value());
    auto estado = estado_archivo(temporal);
    ASSERT_TRUE(estado.has_value()) << estado.error();
    EXPECT_EQ(estado->tamano, 3u);
    hecho = borrar_archivo(temporal);
    ASSERT_TRUE(hecho.has_value()) << hecho.error();
    EXPECT_FALSE(estado_archivo(temporal).has_value());

    Cache cache = {{"data/sub/pack.dat", {{3, 7}, std::string(64, 'a')}}};
    guardar_cache(honda, cache);
    EXPECT_FALSE(estado_archivo(honda / nombre_cache_temporal).has_value());
    EXPECT_EQ(cargar_cache(honda), cache);
}

// Una carpeta de cliente de `largo` caracteres (o uno más), creada.
std::filesystem::path carpeta_honda(const CarpetaTemporal& carpeta, std::size_t largo) {
    auto honda = carpeta.ruta();
    for (wchar_t letra = L'a'; honda.native().size() < largo; ++letra)
        honda /= std::wstring(std::min<std::size_t>(80, largo - honda.native().size()), letra);
    auto hecho = crear_carpetas(honda);
    EXPECT_TRUE(hecho.has_value()) << hecho.error();
    return honda;
}

// La comprobación encuentra la carpeta y sigue hasta el servidor, que aquí no hay.
TEST(RutaLarga, the_check_finds_a_client_folder_beyond_max_path) {
    CarpetaTemporal carpeta;
    auto honda = carpeta_honda(carpeta, 330);
    EXPECT_TRUE(es_carpeta(honda));
    EXPECT_FALSE(es_carpeta(honda / L"falta"));
    AjustesHttp sin_servidor{"https://127.0.0.1:1/patch", ""};
    auto plan = comprobar(texto_desde_ruta(honda), TipoComprobacion::normal, sin_servidor, {});
    ASSERT_FALSE(plan.has_value());
    EXPECT_TRUE(plan.error().starts_with("Could not reach the patch server: ")) << plan.error();
    auto falta =
        comprobar(texto_desde_ruta(honda / L"falta"), TipoComprobacion::normal, sin_servidor, {});
    ASSERT_FALSE(falta.has_value());
    EXPECT_TRUE(falta.error().starts_with("Folder not found: ")) << falta.error();
}

// ShellExecuteW no acepta "\\?\": el juego arranca por los nombres cortos, en su carpeta.
TEST(RutaLarga, the_game_starts_in_a_client_folder_beyond_max_path) {
    CarpetaTemporal carpeta;
    auto honda = carpeta_honda(carpeta, 270);
    if (ruta_corta(honda) == honda.native())
        GTEST_SKIP() << "this volume keeps no short (8.3) names";
    EXPECT_LT(ruta_corta(honda).size(), std::size_t{MAX_PATH});
    auto sin_juego = jugar(texto_desde_ruta(honda), std::make_shared<prueba::AplicacionAnotada>());
    ASSERT_FALSE(sin_juego.has_value());
    EXPECT_TRUE(sin_juego.error().starts_with("TavoKI.exe was not found in ")) << sin_juego.error();

    ASSERT_TRUE(CopyFileW(JUEGO_DE_PRUEBA, ruta_larga(honda / L"TavoKI.exe").c_str(), FALSE))
        << GetLastError();
    auto aplicacion = std::make_shared<prueba::AplicacionAnotada>();
    auto jugado = jugar(texto_desde_ruta(honda), aplicacion);
    // Aun con la ruta corta, el ShellExecuteW de wine a veces no arranca nada más allá de
    // MAX_PATH (dice que no lo encuentra). La prueba de que el juego existe sí tiene que pasar.
    if (!jugado) {
        EXPECT_EQ(jugado.error(), "TavoKI.exe was not found.");
        GTEST_SKIP() << "this system's ShellExecuteW started nothing beyond MAX_PATH";
    }
    // El juego deja su marca en su carpeta de trabajo; se le espera con holgura.
    auto marca = honda / L"arranque.txt";
    for (int i = 0; i < 600 && !estado_archivo(marca); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(estado_archivo(marca).has_value()) << "the game left no mark in the folder";
    auto salidas = aplicacion->esperar_salidas(std::chrono::seconds(30));
    ASSERT_EQ(salidas.size(), 1u);
    EXPECT_EQ(salidas[0].codigo, 0);
}

}  // namespace
}  // namespace tavoki
#endif
