// El despachador: nombres exactos, argumentos decodificados con sus textos, respuestas.
#include "lanzador/puente.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>

#include <nlohmann/json.hpp>

#include "actualizador/escritor_registros.hpp"
#include "apoyo/aplicacion_anotada.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/servidor_prueba.hpp"
#include "lanzador/nombre_propio.hpp"

namespace tavoki {
namespace {

using namespace std::chrono_literals;

struct Banco {
    prueba::ServidorPrueba servidor;
    prueba::CarpetaTemporal carpeta;
    std::shared_ptr<prueba::AplicacionAnotada> aplicacion =
        std::make_shared<prueba::AplicacionAnotada>();
    AjustesLanzador ajustes;

    Banco() {
        ajustes.motor.http = {servidor.base(), servidor.raiz_pem(), 2000ms, 2000ms};
        ajustes.motor.descarga.espera_unidad = 1ms;
        ajustes.url_voto = "https://localhost/vote";
    }

    // Despacha y espera la respuesta; nullopt si el nombre no es de ningún comando.
    std::optional<Respuesta> llamar(const std::string& comando, const std::string& argumentos) {
        auto promesa = std::make_shared<std::promise<Respuesta>>();
        auto futuro = promesa->get_future();
        Llamada llamada{comando, argumentos,
                        [promesa](Respuesta r) { promesa->set_value(std::move(r)); }, aplicacion};
        if (!despachar(std::move(llamada), ajustes)) return std::nullopt;
        if (futuro.wait_for(20s) != std::future_status::ready)
            return Respuesta(std::unexpected("no answer"));
        return futuro.get();
    }

    std::string dir_json() const { return nlohmann::json(carpeta.texto()).dump(); }
};

TEST(Puente, names_that_match_no_command_are_left_to_the_shell) {
    Banco banco;
    using namespace std::string_literals;
    for (std::string nombre : {"forzar"s, "Comprobar"s, "comprobar "s, ""s, "carpeta_cliente\0"s}) {
        EXPECT_FALSE(banco.llamar(nombre, "{}").has_value()) << nombre;
    }
    EXPECT_EQ(comando_desconocido("forzar"), "Command forzar not found");
}

TEST(Puente, bad_arguments_fail_with_the_exact_text_and_start_nothing) {
    Banco banco;
    const std::string dir = banco.dir_json();
    struct Caso {
        std::string comando, argumentos, error;
    } casos[] = {
        {"comprobar", R"({"dir":)" + dir + "}",
         "invalid args `forzar` for command `comprobar`: command comprobar missing required key "
         "forzar"},
        {"comprobar", R"({"forzar":false})",
         "invalid args `dir` for command `comprobar`: command comprobar missing required key dir"},
        {"comprobar", R"({"dir":)" + dir + R"(,"forzar":"true"})",
         "invalid args `forzar` for command `comprobar`: invalid type: string \"true\", expected a "
         "boolean"},
        {"comprobar", R"({"dir":)" + dir + R"(,"forzar":1})",
         "invalid args `forzar` for command `comprobar`: invalid type: integer `1`, expected a "
         "boolean"},
        {"comprobar", R"({"dir":5,"forzar":true})",
         "invalid args `dir` for command `comprobar`: invalid type: integer `5`, expected a "
         "string"},
        {"jugar", R"({"forzar":true})",
         "invalid args `dir` for command `jugar`: command jugar missing required key dir"},
        {"jugar", R"({"dir":null})",
         "invalid args `dir` for command `jugar`: invalid type: null, expected a string"},
        {"actualizar", R"({"dir":)" + dir + "}",
         "invalid args `plan` for command `actualizar`: command actualizar missing required key "
         "plan"},
        {"actualizar",
         R"({"dir":)" + dir +
             R"(,"plan":{"al_dia":0,"nuevos":1,"distintos":0,"bytes":3,"publicado":"x","total_archivos":1,"total_bytes":3,"pendientes":[{"path":"a","sha256":"00","size":3}]}})",
         "invalid args `plan` for command `actualizar`: missing field `sobrantes`"},
        // Un texto de argumentos que no se puede leer: la descripción del lector, no una clave
        // que falta.
        {"comprobar", R"({"dir":"\ud800","forzar":false})",
         "invalid args `dir` for command `comprobar`: parse error at line 1, column 15: syntax "
         "error "
         "while parsing value - invalid string: surrogate U+D800..U+DBFF must be followed by "
         "U+DC00..U+DFFF; last read: '\"\\ud800\"'"},
        {"actualizar", R"({"dir":)",
         "invalid args `dir` for command `actualizar`: parse error at line 1, column 8: syntax "
         "error "
         "while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"jugar", "no es json",
         "invalid args `dir` for command `jugar`: parse error at line 1, column 2: syntax error "
         "while "
         "parsing value - invalid literal; last read: 'no'"},
    };
    for (const auto& caso : casos) {
        auto respuesta = banco.llamar(caso.comando, caso.argumentos);
        ASSERT_TRUE(respuesta.has_value()) << caso.argumentos;
        ASSERT_FALSE(respuesta->has_value()) << caso.argumentos;
        EXPECT_EQ(respuesta->error(), caso.error);
    }
    EXPECT_TRUE(banco.servidor.peticiones().empty());
    EXPECT_TRUE(banco.aplicacion->eventos().empty());
    EXPECT_TRUE(banco.aplicacion->esperar_salidas(0ms).empty());
    EXPECT_TRUE(std::filesystem::is_empty(banco.carpeta.ruta()));
}

TEST(Puente, inline_commands_ignore_extra_arguments) {
    Banco banco;
    for (std::string argumentos : {R"({"forzar":true})", "{"}) {
        auto carpeta = banco.llamar("carpeta_cliente", argumentos);
        ASSERT_TRUE(carpeta && carpeta->has_value()) << argumentos;
        EXPECT_TRUE(nlohmann::json::parse(**carpeta).is_string());
    }

    auto voto = banco.llamar("votar", R"({"dir":"x"})");
    ASSERT_TRUE(voto && voto->has_value());
    EXPECT_EQ(**voto, "null");
    EXPECT_EQ(banco.aplicacion->urls(), std::vector<std::string>{"https://localhost/vote"});

    banco.aplicacion->fallo_abridor = "no handler for https";
    voto = banco.llamar("votar", "{}");
    ASSERT_TRUE(voto && !voto->has_value());
    EXPECT_EQ(voto->error(), "Could not open the browser: no handler for https");
}

TEST(Puente, comprobar_answers_the_plan_or_the_check_error) {
    Banco banco;
    auto respuesta = banco.llamar("comprobar", R"({"dir":"/no/such/folder","forzar":false})");
    ASSERT_TRUE(respuesta && !respuesta->has_value());
    EXPECT_EQ(respuesta->error(), "Folder not found: /no/such/folder");

    banco.servidor.servir(
        {{"/patch/manifest.json",
          R"({"generated":"2026-12-01T10:00:00Z","count":0,"totalSize":0,"files":[]})"}});
    respuesta = banco.llamar("comprobar",
                             R"({"dir":)" + banco.dir_json() + R"(,"forzar":true,"extra":[1]})");
    ASSERT_TRUE(respuesta && respuesta->has_value()) << respuesta->error();
    EXPECT_EQ(
        **respuesta,
        R"({"al_dia":0,"nuevos":0,"distintos":0,"bytes":0,"publicado":"2026-12-01T10:00:00Z",)"
        R"("total_archivos":0,"total_bytes":0,"pendientes":[],"sobrantes":[]})");
}

TEST(Puente, comprobar_never_replaces_the_running_executable) {
    // El ejecutable de esta prueba hace de lanzador: el puente le da su nombre a la
    // comprobación, que lo cuenta al día aunque no esté en la carpeta y el manifiesto lo
    // escriba en mayúsculas.
    ASSERT_TRUE(nombre_propio().has_value());
    EXPECT_EQ(*nombre_propio(), "puente_test");
    Banco banco;
    std::string cero(64, '0');
    banco.servidor.servir(
        {{"/patch/manifest.json", R"({"generated":"2026-12-01T10:00:00Z","count":2,"totalSize":2,)"
                                  R"("files":[{"path":"tools/PUENTE_test","sha256":")" +
                                      cero + R"(","size":1},{"path":"data/otro","sha256":")" +
                                      cero + R"(","size":1}]})"}});
    auto respuesta =
        banco.llamar("comprobar", R"({"dir":)" + banco.dir_json() + R"(,"forzar":false})");
    ASSERT_TRUE(respuesta && respuesta->has_value()) << respuesta->error();
    auto plan = nlohmann::json::parse(**respuesta);
    EXPECT_EQ(plan["al_dia"], 1);
    EXPECT_EQ(plan["nuevos"], 1);
}

TEST(Puente, two_updates_sent_back_to_back_both_answer_with_their_events) {
    Banco banco;
    const std::string contenido = "hola";
    banco.servidor.servir({{"/patch/files/a.txt", contenido}});
    Plan plan;
    plan.pendientes = {{"a.txt", prueba::sha256_hex(contenido), contenido.size()}};
    plan.nuevos = 1;
    plan.bytes = contenido.size();
    // Dos carpetas: nada en el puente impide dos actualizaciones a la vez, y la misma
    // carpeta sólo compartiría sus temporales.
    prueba::CarpetaTemporal otra;
    auto argumentos = [&](const std::string& dir) {
        return R"({"dir":)" + nlohmann::json(dir).dump() + R"(,"plan":)" + escribir_plan(plan) +
               "}";
    };
    auto primera = std::async(std::launch::async,
                              [&] { return banco.llamar("actualizar", argumentos(otra.texto())); });
    auto segunda = banco.llamar("actualizar", argumentos(banco.carpeta.texto()));
    for (auto respuesta : {primera.get(), segunda}) {
        ASSERT_TRUE(respuesta && respuesta->has_value());
        EXPECT_EQ(**respuesta, R"({"ok":true,"mensaje":"1 file(s) updated","fallidos":[]})");
    }
    auto eventos = banco.aplicacion->eventos();
    ASSERT_EQ(eventos.size(), 2u);
    for (const auto& [nombre, carga] : eventos) {
        EXPECT_EQ(nombre, "progreso");
        EXPECT_EQ(
            carga,
            R"({"hechos":1,"total":1,"bytes_hechos":4,"bytes_total":4,"archivo":"a.txt","error":null})");
    }
    EXPECT_EQ(otra.leer("a.txt"), contenido);
    EXPECT_EQ(banco.carpeta.leer("a.txt"), contenido);
}

// Un proceso sin memoria para la pila de un hilo más: la tarea no arranca, y aun así la
// llamada se responde como la de una tarea que se rompe por dentro.
TEST(Puente, a_task_whose_thread_cannot_start_is_still_answered) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "los sanitizadores reservan memoria virtual que el límite no deja";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto sin_hilos = [] {
        Banco banco;
        std::string argumentos_actualizar =
            R"({"dir":)" + banco.dir_json() + R"(,"plan":)" + escribir_plan(Plan{}) + "}";
        std::string argumentos_comprobar = R"({"dir":)" + banco.dir_json() + R"(,"forzar":false})";
        // La memoria virtual de ahora y un margen para el montículo, sin sitio para otra pila.
        std::ifstream estado("/proc/self/statm");
        unsigned long paginas = 0;
        estado >> paginas;
        rlimit limite{};
        limite.rlim_cur = limite.rlim_max = paginas * ::sysconf(_SC_PAGESIZE) + (4ul << 20);
        if (::setrlimit(RLIMIT_AS, &limite) != 0) std::_Exit(2);

        auto actualizar = banco.llamar("actualizar", argumentos_actualizar);
        auto comprobar = banco.llamar("comprobar", argumentos_comprobar);
        const std::string esperada_actualizar =
            R"({"ok":false,"mensaje":"The update stopped: Resource temporarily unavailable","fallidos":[]})";
        const std::string esperada_comprobar =
            "background task failed: Resource temporarily unavailable";
        bool bien = actualizar && actualizar->has_value() && **actualizar == esperada_actualizar &&
                    comprobar && !comprobar->has_value() &&
                    comprobar->error() == esperada_comprobar;
        if (!bien) {
            std::fprintf(stderr, "actualizar: %s\ncomprobar: %s\n",
                         actualizar ? actualizar->value_or(actualizar->error()).c_str() : "-",
                         comprobar ? comprobar->value_or(comprobar->error()).c_str() : "-");
        }
        std::fflush(nullptr);
        std::_Exit(bien ? 0 : 1);
    };
    EXPECT_EXIT(sin_hilos(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace tavoki
