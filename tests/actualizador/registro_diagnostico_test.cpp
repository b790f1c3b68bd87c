// El registro de diagnóstico: la causa real de cada fallo de red en una línea, la rotación al
// llegar al tope y un registro que no se puede escribir sin coste para el lanzador.
#include "plataforma/registro_diagnostico.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>

#include "actualizador/comprobar.hpp"
#include "actualizador/descarga.hpp"
#include "actualizador/proxy_entorno.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/entorno_temporal.hpp"
#include "apoyo/orden_prueba.hpp"
#include "apoyo/registro_compartido.hpp"
#include "apoyo/servidor_prueba.hpp"

namespace tavoki {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using prueba::ServidorPrueba;

std::string leer(const fs::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), {}};
}

// Un puerto de 127.0.0.1 en el que nadie escucha: atado y sin listen, rechaza conexiones.
class PuertoCerrado {
  public:
    PuertoCerrado() {
        s_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t largo = sizeof dir;
        bind(s_, reinterpret_cast<sockaddr*>(&dir), sizeof dir);
        getsockname(s_, reinterpret_cast<sockaddr*>(&dir), &largo);
        puerto_ = ntohs(dir.sin_port);
    }
    ~PuertoCerrado() { close(s_); }
    int puerto() const { return puerto_; }

  private:
    int s_ = -1;
    int puerto_ = 0;
};

// Sin proxies del entorno de quien corre la prueba.
prueba::EntornoTemporal sin_proxy(std::optional<std::string> https_proxy = std::nullopt) {
    std::map<std::string, std::optional<std::string>> variables;
    for (const char* nombre : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                               "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        variables[nombre] = std::nullopt;
    variables["https_proxy"] = std::move(https_proxy);
    return prueba::EntornoTemporal(variables);
}

struct CasoCausa {
    std::string nombre;
    std::function<std::string(ServidorPrueba&, ServidorPrueba&, int)>
        base;  // bueno, ajeno, cerrado
    std::optional<std::string> proxy;
    std::vector<std::string> esperado;
};

TEST(RegistroDiagnostico, a_failed_check_names_its_real_cause_in_the_log) {
    ServidorPrueba bueno, ajeno({.raiz_ajena = true});
    PuertoCerrado cerrado;
    auto en = [](int puerto) { return "https://127.0.0.1:" + std::to_string(puerto) + "/patch"; };
    std::vector<CasoCausa> casos{
        {"refused connection",
         [&](auto&, auto&, int p) { return en(p); },
         std::nullopt,
         {"connection refused", "(curl 7:", "os error 111"}},
        {"unknown authority",
         [](auto&, ServidorPrueba& a, int) { return a.base(); },
         std::nullopt,
         {"unknown authority", "(curl 60:", "TLS verify result"}},
        {"unresolvable host",
         [](auto&, auto&, int) { return std::string("https://nadie.invalid/patch"); },
         std::nullopt,
         {"host name not resolved", "(curl 6:", "nadie.invalid"}},
        {"proxy not listening, credentials in its URL",
         [](ServidorPrueba& b, auto&, int) { return b.base(); },
         "http://jugador:s3creto@127.0.0.1:" + std::to_string(cerrado.puerto()),
         {"connection refused", "proxy http://127.0.0.1:" + std::to_string(cerrado.puerto())}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CarpetaTemporal registro, cliente;
        auto entorno = sin_proxy(caso.proxy);
        ASSERT_TRUE(abrir_registro({.archivo = registro.ruta() / "launcher.log"}));
        AjustesHttp ajustes{caso.base(bueno, ajeno, cerrado.puerto()), bueno.raiz_pem(), 2000ms,
                            2000ms};
        auto plan = comprobar(cliente.texto(), TipoComprobacion::normal, ajustes, std::nullopt);
        ASSERT_FALSE(plan);
        // El jugador sigue viendo sólo el texto de siempre.
        EXPECT_TRUE(plan.error().starts_with("Could not reach the patch server: error sending"))
            << plan.error();
        auto texto = leer(registro.ruta() / "launcher.log");
        for (const auto& parte : caso.esperado) EXPECT_NE(texto.find(parte), texto.npos) << texto;
        EXPECT_EQ(texto.find("s3creto"), texto.npos) << texto;
        EXPECT_EQ(texto.find("jugador"), texto.npos) << texto;
    }
}

TEST(RegistroDiagnostico, a_404_is_logged_at_every_rung_of_the_ladder_with_its_wait) {
    ServidorPrueba servidor;  // sin guion: 404 a todo
    CarpetaTemporal registro, cliente;
    auto entorno = sin_proxy();
    ASSERT_TRUE(abrir_registro({.archivo = registro.ruta() / "launcher.log"}));
    auto http = crear_cliente({servidor.base(), servidor.raiz_pem(), 2000ms, 2000ms});
    ASSERT_TRUE(http);
    AjustesDescarga ajustes;
    ajustes.intentos = 3;
    ajustes.espera_unidad = 5ms;
    auto hecho = descargar_archivo(**http, cliente.texto(),
                                   {"data/falta.bin", std::string(64, 'a'), 3}, ajustes);
    ASSERT_FALSE(hecho);
    auto texto = leer(registro.ruta() / "launcher.log");
    for (const char* parte :
         {"/patch/files/data/falta.bin -> 404", "attempt 1 of 3 failed: the server replied 404",
          "next attempt in 5 ms", "attempt 2 of 3 failed", "next attempt in 10 ms",
          "attempt 3 of 3 failed: the server replied 404 Not Found\n"})
        EXPECT_NE(texto.find(parte), texto.npos) << parte << "\n" << texto;
    // Cada línea: hora UTC con milisegundos, hilo y nivel.
    EXPECT_TRUE(std::regex_search(
        texto, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[\d+\] warning download )",
                          std::regex::multiline)))
        << texto;
}

TEST(RegistroDiagnostico, rotates_at_the_bound_keeping_one_previous_file_and_every_recent_line) {
    CarpetaTemporal carpeta;
    auto ruta = carpeta.ruta() / "launcher.log";
    ASSERT_TRUE(abrir_registro({.archivo = ruta, .tamano_maximo = 4096}));
    for (int i = 0; i < 200; ++i)
        registrar_info("line " + std::to_string(i) + std::string(40, '.'));
    abrir_registro({});  // suelta los archivos
    auto actual = leer(ruta), anterior = leer(carpeta.ruta() / "launcher.1.log");
    EXPECT_LE(actual.size(), 4096u);
    EXPECT_LE(anterior.size(), 4096u);
    EXPECT_FALSE(anterior.empty());
    EXPECT_FALSE(fs::exists(carpeta.ruta() / "launcher.2.log"));
    // Las líneas de los dos archivos siguen seguidas hasta la última escrita.
    auto todo = anterior + actual;
    auto primera = std::stoi(todo.substr(todo.find("line ") + 5));
    for (int i = primera; i < 200; ++i)
        EXPECT_NE(todo.find("line " + std::to_string(i) + "."), todo.npos) << i;
}

TEST(RegistroDiagnostico, two_processes_writing_at_once_rotate_by_the_real_size_and_lose_no_line) {
    CarpetaTemporal carpeta;
    auto ruta = carpeta.ruta() / "launcher.log";
    constexpr int lineas = 2000;
    constexpr std::uint64_t tope = 64 << 10;
    auto escritor = [&](const char* etiqueta) {
        return std::string(ESCRITOR_REGISTRO) + " " + ruta.string() + " " + std::to_string(tope) +
               " " + etiqueta + " " + std::to_string(lineas);
    };
    auto escritores = std::async(std::launch::async, [&] {
        return prueba::ejecutar_orden(escritor("a") + " & a=$!; " + escritor("b") +
                                      " & b=$!; wait $a && wait $b");
    });
    // Los dos arrancados y con el registro abierto antes de que escriba ninguno.
    auto limite = std::chrono::steady_clock::now() + 30s;
    while (!(fs::exists(ruta.string() + ".a.listo") && fs::exists(ruta.string() + ".b.listo")) &&
           std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(1ms);
    std::ofstream(ruta.string() + ".salida").put('\n');
    auto salida = escritores.get();
    ASSERT_EQ(salida.codigo, 0) << salida.errores;
    EXPECT_EQ(prueba::revisar_registro_compartido(leer(carpeta.ruta() / "launcher.1.log"),
                                                  leer(ruta), {"a", "b"}, lineas, tope),
              "");
    EXPECT_FALSE(fs::exists(carpeta.ruta() / "launcher.2.log"));
}

TEST(RegistroDiagnostico, a_log_that_cannot_be_written_costs_nothing) {
    CarpetaTemporal carpeta;
    carpeta.escribir("archivo", "no es una carpeta");
    fs::create_directories(carpeta.ruta() / "carpeta" / "launcher.log");
    for (const auto& ruta : {carpeta.ruta() / "archivo" / "launcher.log",
                             carpeta.ruta() / "carpeta" / "launcher.log"}) {
        SCOPED_TRACE(ruta.string());
        auto inicio = std::chrono::steady_clock::now();
        EXPECT_FALSE(abrir_registro({.archivo = ruta}));
        EXPECT_FALSE(registro_activo());
        registrar_error("nadie lo lee");
        vaciar_registro();
        // Sin los reintentos de apertura de spdlog (cinco, con esperas).
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, 40ms);
    }
    EXPECT_TRUE(fs::is_directory(carpeta.ruta() / "carpeta" / "launcher.log"));
}

TEST(RegistroDiagnostico, a_proxy_url_is_shown_without_its_credentials) {
    for (auto [entrada, esperada] : std::vector<std::pair<std::string, std::string>>{
             {"http://jugador:s3creto@proxy.example:3128", "http://proxy.example:3128/"},
             {"jugador:s3creto@proxy.example:3128", "http://proxy.example:3128/"},
             {"http://proxy.example:3128", "http://proxy.example:3128/"},
             {"::raro:s3creto@[no", "[no"}})
        EXPECT_EQ(sin_credenciales(entrada), esperada) << entrada;
}

}  // namespace
}  // namespace tavoki
