// La sustitución de un archivo en uso (el lanzador que se actualiza a sí mismo), en Linux y
// bajo wine: el contenido final de la carpeta, byte a byte, en cada caso.
#include "actualizador/sustitucion_en_uso.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "apoyo/carpeta_temporal.hpp"
#include "plataforma/ruta_texto.hpp"

namespace tavoki {
namespace {

namespace fs = std::filesystem;
using Contenido = std::map<std::string, std::string>;

constexpr const char* lanzador = "TavoKI-Launcher.exe";
constexpr const char* temporal = "TavoKI-Launcher.exe.0a1b2c3d.part";
// Dos apartados con la forma que da ruta_apartada().
constexpr const char* apartado = ".TavoKI-Launcher.exe.00000000000000aa.tavo-old";
constexpr const char* previo = ".TavoKI-Launcher.exe.00000000000000bb.tavo-old";

Contenido contenido_de(const fs::path& carpeta) {
    Contenido contenido;
    for (const auto& entrada : fs::directory_iterator(carpeta)) {
        std::ifstream archivo(entrada.path(), std::ios::binary);
        contenido[texto_desde_ruta(entrada.path().filename())] = {
            std::istreambuf_iterator<char>(archivo), {}};
    }
    return contenido;
}

// Un archivo abierto sin permiso de borrar: en Windows, como el apartado de un lanzador que
// aún corre. En POSIX nada impide borrarlo.
class Retenido {
  public:
    explicit Retenido(const fs::path& ruta) {
#ifdef _WIN32
        manejador_ = CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(manejador_, INVALID_HANDLE_VALUE);
#else
        (void)ruta;
#endif
    }
    ~Retenido() {
#ifdef _WIN32
        CloseHandle(manejador_);
#endif
    }

  private:
#ifdef _WIN32
    HANDLE manejador_;
#endif
};

constexpr bool borrar_retenido_falla =
#ifdef _WIN32
    true;
#else
    false;
#endif

TEST(SustitucionEnUso, the_swap_leaves_a_runnable_file_at_the_path_in_every_case) {
    struct Caso {
        std::string nombre;
        Contenido antes;
        bool retener_previo;  // el apartado de una sustitución anterior, aún en uso
        bool exito;
        Contenido despues;
    };
    const std::vector<Caso> casos = {
        {"replaced",
         {{lanzador, "viejo"}, {temporal, "nuevo"}},
         false,
         true,
         {{lanzador, "nuevo"}, {apartado, "viejo"}}},
        {"the second rename fails: the old file is back",
         {{lanzador, "viejo"}},
         false,
         false,
         {{lanzador, "viejo"}}},
        {"the aside name is taken: nothing is replaced",
         {{lanzador, "viejo"}, {temporal, "nuevo"}, {apartado, "ajeno"}},
         false,
         false,
         {{lanzador, "viejo"}, {temporal, "nuevo"}, {apartado, "ajeno"}}},
        {"an earlier aside file still held does not block the swap",
         {{lanzador, "viejo"}, {temporal, "nuevo"}, {previo, "anterior"}},
         true,
         true,
         {{lanzador, "nuevo"}, {apartado, "viejo"}, {previo, "anterior"}}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        prueba::CarpetaTemporal carpeta;
        for (const auto& [nombre, bytes] : caso.antes) carpeta.escribir(nombre, bytes);
#ifndef _WIN32
        ::chmod((carpeta.ruta() / lanzador).c_str(), 0755);
        if (caso.antes.contains(temporal)) ::chmod((carpeta.ruta() / temporal).c_str(), 0600);
#endif
        std::optional<Retenido> retenido;
        if (caso.retener_previo) retenido.emplace(carpeta.ruta() / previo);

        auto hecho = sustituir_en_uso(carpeta.ruta() / temporal, carpeta.ruta() / lanzador,
                                      carpeta.ruta() / apartado);
        EXPECT_EQ(hecho.has_value(), caso.exito) << (hecho ? "" : hecho.error().texto);
        retenido.reset();
        EXPECT_EQ(contenido_de(carpeta.ruta()), caso.despues);
#ifndef _WIN32
        // El nuevo se puede ejecutar como el viejo: las descargas no traen permisos.
        struct stat datos {};
        ASSERT_EQ(::stat((carpeta.ruta() / lanzador).c_str(), &datos), 0);
        EXPECT_EQ(datos.st_mode & 07777, 0755u);
#endif
    }
}

TEST(SustitucionEnUso, only_the_same_file_is_set_aside_not_another_with_its_name) {
    prueba::CarpetaTemporal carpeta, fuera;
    auto en_marcha = fuera.escribir(lanzador, "otro lanzador, fuera de la carpeta");
    for (bool es_el_mismo : {false, true}) {
        SCOPED_TRACE(es_el_mismo);
        auto destino = carpeta.escribir(lanzador, "viejo");
        carpeta.escribir(temporal, "nuevo");
        auto identidad = identidad_archivo(es_el_mismo ? destino : en_marcha);
        ASSERT_TRUE(identidad);
        ASSERT_TRUE(colocar_verificado(carpeta.ruta() / temporal, destino, {*identidad}));
        auto contenido = contenido_de(carpeta.ruta());
        EXPECT_EQ(contenido[lanzador], "nuevo");
        std::size_t apartados = 0;
        for (const auto& [nombre, bytes] : contenido)
            if (es_apartado(nombre)) {
                ++apartados;
                EXPECT_EQ(bytes, "viejo");
                fs::remove(carpeta.ruta() / nombre);
            }
        EXPECT_EQ(apartados, es_el_mismo ? 1u : 0u);
    }
}

TEST(SustitucionEnUso, each_swap_gets_its_own_hidden_aside_name_in_the_same_folder) {
    auto ruta = fs::path("juego") / lanzador;
    auto una = ruta_apartada(ruta), otra = ruta_apartada(ruta);
    EXPECT_NE(una, otra);
    EXPECT_EQ(una.parent_path(), ruta.parent_path());
    EXPECT_TRUE(texto_desde_ruta(una.filename()).starts_with(".TavoKI-Launcher.exe."));
    EXPECT_TRUE(es_apartado(texto_desde_ruta(una.filename())));
}

TEST(SustitucionEnUso, clean_up_at_start_removes_aside_files_and_leaves_a_held_one) {
    prueba::CarpetaTemporal carpeta;
    const Contenido ajenos = {{lanzador, "lanzador"},
                              {"notes.tavo-old", "no es un apartado"},
                              {".TavoKI-Launcher.exe.tavo-old", "sin número"},
                              {".TavoKI-Launcher.exe.0000000000000zzz.tavo-old", "no es hex"}};
    for (const auto& [nombre, bytes] : ajenos) carpeta.escribir(nombre, bytes);
    carpeta.escribir(apartado, "viejo");
    carpeta.escribir(previo, "anterior");
    carpeta.escribir(".WebView2Loader.dll.00000000000000cc.tavo-old", "cargador viejo");
    {
        Retenido retenido(carpeta.ruta() / previo);
        limpiar_apartados(carpeta.ruta());
    }
    auto esperado = ajenos;
    if (borrar_retenido_falla) esperado[previo] = "anterior";
    EXPECT_EQ(contenido_de(carpeta.ruta()), esperado);
    // En un arranque posterior, ya libre, también se va.
    limpiar_apartados(carpeta.ruta());
    EXPECT_EQ(contenido_de(carpeta.ruta()), ajenos);
}

}  // namespace
}  // namespace tavoki
