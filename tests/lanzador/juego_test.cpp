#include "lanzador/juego.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "apoyo/aplicacion_anotada.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/entorno_temporal.hpp"

namespace tavoki {
namespace {

using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

using prueba::AplicacionAnotada;

struct CasoCarpeta {
    std::optional<std::filesystem::path> ejecutable;
    std::string esperada;
};

TEST(CarpetaCliente, answers_the_executables_folder_or_the_fallback_for_build_outputs) {
    const std::vector<CasoCarpeta> casos = {
        {std::nullopt, "C:\\Corvane\\client"},
        {"/opt/tavoki/TavoKI-Launcher", "/opt/tavoki"},
        {"/home/Ana/Juegos/TavoKI/launcher", "/home/Ana/Juegos/TavoKI"},
        {"/work/target/release/TavoKI-Launcher", "C:\\Corvane\\client"},
        {"/work/target/debug/TavoKI-Launcher", "C:\\Corvane\\client"},
        {"/work/Target/Release/TavoKI-Launcher", "C:\\Corvane\\client"},
        // El marcador sólo cuenta al final del texto.
        {"/work/target/debug2/TavoKI-Launcher", "/work/target/debug2"},
        {"/work/target/release/bin/TavoKI-Launcher", "/work/target/release/bin"},
        {"/work/mytarget/release/TavoKI-Launcher", "/work/mytarget/release"},
        // Texto con barras invertidas: se compara normalizado y se responde tal cual.
        {"D:\\Games\\Client/launcher.exe", "D:\\Games\\Client"},
        {"C:\\Work\\Launcher\\Target\\Release/launcher.exe", "C:\\Corvane\\client"},
        {"C:\\Work\\target\\debug2/launcher.exe", "C:\\Work\\target\\debug2"},
        // Sin carpeta padre.
        {"/", "C:\\Corvane\\client"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(carpeta_cliente(caso.ejecutable), caso.esperada)
            << (caso.ejecutable ? caso.ejecutable->string() : "(sin ejecutable)");
    }
}

TEST(CarpetaCliente, of_the_running_process_is_the_folder_of_its_executable) {
    auto ejecutable = ruta_ejecutable();
    ASSERT_TRUE(ejecutable.has_value());
    EXPECT_EQ(carpeta_cliente(), ejecutable->parent_path().string());
}

TEST(RutaJuego, joins_with_one_separator_unless_the_folder_already_ends_in_one) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"/juegos/tavoki", "/juegos/tavoki/TavoKI.exe"},
        {"/juegos/tavoki/", "/juegos/tavoki/TavoKI.exe"},
        {"C:\\Corvane\\client\\", "C:\\Corvane\\client\\TavoKI.exe"},
        {"C:", "C:TavoKI.exe"},
        {"d:", "d:TavoKI.exe"},
        {"", "TavoKI.exe"},
        {"C:\\Corvane\\client", "C:\\Corvane\\client/TavoKI.exe"},
    };
    for (const auto& [dir, esperada] : casos) EXPECT_EQ(ruta_juego(dir), esperada) << dir;
}

// Un cliente falso: un script que anota su carpeta de trabajo y sus argumentos.
constexpr const char* script_que_anota =
    "#!/bin/sh\n"
    "pwd -P > \"$0.cwd\"\n"
    "echo \"$#\" > \"$0.argc\"\n";

TEST(Jugar, without_the_game_in_the_folder_fails_with_the_folder_as_given_and_schedules_no_exit) {
    prueba::CarpetaTemporal carpeta;
    auto aplicacion = std::make_shared<AplicacionAnotada>();
    for (std::string dir : {carpeta.texto(), carpeta.texto() + "/"}) {
        auto resultado = jugar(dir, aplicacion);
        ASSERT_FALSE(resultado.has_value());
        EXPECT_EQ(resultado.error(), "TavoKI.exe was not found in " + dir);
    }
    EXPECT_TRUE(aplicacion->esperar_salidas(2500ms).empty());
}

TEST(Jugar, starts_the_game_in_the_client_folder_without_arguments_and_exits_with_zero_later) {
    prueba::CarpetaTemporal carpeta;
    auto juego = carpeta.escribir("TavoKI.exe", script_que_anota);
    // Como una descarga: sin permiso de ejecución.
    ASSERT_EQ(::chmod(juego.c_str(), 0644), 0);
    auto aplicacion = std::make_shared<AplicacionAnotada>();

    auto inicio = Reloj::now();
    auto resultado = jugar(carpeta.texto() + "/", aplicacion);
    ASSERT_TRUE(resultado.has_value()) << resultado.error();

    auto salidas = aplicacion->esperar_salidas(10s);
    ASSERT_EQ(salidas.size(), 1u);
    EXPECT_EQ(salidas[0].codigo, 0);
    auto espera = salidas[0].momento - inicio;
    EXPECT_GE(espera, 1200ms);
    EXPECT_LE(espera, 5s);

    auto carpeta_real = std::filesystem::canonical(carpeta.ruta()).string();
    EXPECT_EQ(carpeta.leer("TavoKI.exe.cwd"), carpeta_real + "\n");
    EXPECT_EQ(carpeta.leer("TavoKI.exe.argc"), "0\n");
}

TEST(Jugar, a_file_that_no_rule_can_start_fails_with_its_message_and_schedules_no_exit) {
    struct Caso {
        std::string contenido;
        std::string mensaje;
    };
    // Sin `wine` ni `wine64` en el PATH, haya o no en la máquina.
    prueba::CarpetaTemporal sin_programas;
    prueba::EntornoTemporal path({{"PATH", sin_programas.texto()}});
    const std::vector<Caso> casos = {
        // Ni script ni ejecutable con permiso: el sistema niega el acceso.
        {"esto no es un programa\n",
         "Administrator permission was denied. The game needs it to start."},
        // Un script cuyo intérprete no existe.
        {"#!/no/existe/interprete\necho hola\n", "TavoKI.exe was not found."},
        // Un programa de Windows sin nada que lo arranque: no es un permiso negado.
        {std::string("MZ\x90\0\3\0\0\0", 8), "The game could not be started (code 8)."},
    };
    for (const auto& caso : casos) {
        prueba::CarpetaTemporal carpeta;
        auto juego = carpeta.escribir("TavoKI.exe", caso.contenido);
        ASSERT_EQ(::chmod(juego.c_str(), 0644), 0);
        auto aplicacion = std::make_shared<AplicacionAnotada>();
        auto resultado = jugar(carpeta.texto(), aplicacion);
        ASSERT_FALSE(resultado.has_value()) << caso.contenido;
        EXPECT_EQ(resultado.error(), caso.mensaje);
        EXPECT_TRUE(aplicacion->esperar_salidas(2500ms).empty());
    }
}

TEST(Votar, opens_the_vote_page_or_reports_the_openers_description) {
    AplicacionAnotada aplicacion;
    EXPECT_TRUE(votar(aplicacion, "https://juego.example/vote").has_value());

    aplicacion.fallo_abridor = "No application is registered as handling this file";
    auto resultado = votar(aplicacion, "https://juego.example/vote");
    ASSERT_FALSE(resultado.has_value());
    EXPECT_EQ(resultado.error(),
              "Could not open the browser: No application is registered as handling this file");
    EXPECT_EQ(aplicacion.urls(), (std::vector<std::string>{"https://juego.example/vote",
                                                           "https://juego.example/vote"}));
}

}  // namespace
}  // namespace tavoki
