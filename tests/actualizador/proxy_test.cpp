// Comprobación y actualización a través de un proxy real (tinyproxy) hasta un origen real
// (nginx), con el proxy tomado del entorno como lo tendría el jugador.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "actualizador/actualizar.hpp"
#include "actualizador/comprobar.hpp"
#include "actualizador/escritor_registros.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/entorno_temporal.hpp"
#include "plataforma/registro_diagnostico.hpp"

namespace tavoki {
namespace {

using namespace std::chrono_literals;
using prueba::CarpetaTemporal;
using prueba::sha256_hex;
namespace fs = std::filesystem;

// Un puerto que nadie escucha ahora; quien lo tome puede perderlo ante otra prueba, y
// por eso los arranques se reintentan.
int puerto_libre() {
    // Binding to port 0 makes the kernel pick a free port, and getsockname reads which one. The
    // socket is closed before returning, so the port is only a candidate. On failure the result is
    // -1.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof dir;
    int puerto = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&dir), &largo) == 0)
        puerto = ntohs(dir.sin_port);
    close(s);
    return puerto;
}

// Shows only that something accepts connections on the port, not which process it is; arrancar has
// to rule out a stranger by itself.
bool responde(int puerto) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    dir.sin_port = htons(static_cast<std::uint16_t>(puerto));
    bool conecta = connect(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir) == 0;
    close(s);
    return conecta;
}

std::optional<fs::path> buscar_programa(const std::string& nombre) {
    std::string rutas = std::getenv("PATH") ? std::getenv("PATH") : "";
    // System folders are added because a user's PATH often lacks /usr/sbin, where daemons tend to
    // be installed.
    rutas += ":/usr/sbin:/usr/bin";
    for (std::size_t inicio = 0; inicio <= rutas.size();) {
        // Without a further colon, find returns npos and min turns it into the end of the text, so
        // the last folder is tried too. The next start then lies past the end and finishes the
        // loop.
        auto fin = std::min(rutas.find(':', inicio), rutas.size());
        auto candidato = fs::path(rutas.substr(inicio, fin - inicio)) / nombre;
        // Empty entries are skipped, so the current folder is not searched.
        if (fin > inicio && access(candidato.c_str(), X_OK) == 0) return candidato;
        inicio = fin + 1;
    }
    return std::nullopt;
}

// tinyproxy en primer plano, hijo de la prueba: muere con ella aunque la prueba caiga.
class Tinyproxy {
  public:
    // `clave`: "usuario contraseña" para exigir identificación; vacía, proxy abierto.
    explicit Tinyproxy(const std::string& clave = "") {
        auto programa = buscar_programa("tinyproxy");
        if (!programa) throw std::runtime_error("tinyproxy not found (scripts/setup installs it)");
        // Each attempt takes a new port and rewrites the configuration; pid_ stays at -1 until
        // arrancar has seen the proxy answer.
        for (int intento = 0; intento < 5 && pid_ < 0; ++intento) {
            puerto_ = puerto_libre();
            // Sin ConnectPort: el CONNECT vale para cualquier puerto, también el del origen.
            carpeta_.escribir("tinyproxy.conf",
                              "Port " + std::to_string(puerto_) +
                                  "\nListen 127.0.0.1\nTimeout 30\n"
                                  "LogFile \"" +
                                  registro_ruta().string() + "\"\nLogLevel Connect\n" +
                                  (clave.empty() ? "" : "BasicAuth " + clave + "\n"));
            arrancar(*programa);
        }
        if (pid_ < 0)
            throw std::runtime_error("tinyproxy did not start: " + carpeta_.leer("salida"));
    }
    ~Tinyproxy() {
        if (pid_ > 0) {
            // Runs before the members are destroyed, so the process is gone before the folder
            // holding its log. The waitpid collects it and leaves no zombie behind.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would hold the same pid and kill it a second time.
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    int puerto() const { return puerto_; }
    // Read from disk on each call, so it reflects what the proxy has logged so far.
    std::string registro() const { return carpeta_.leer("registro"); }

  private:
    fs::path registro_ruta() const { return carpeta_.ruta() / "registro"; }

    void arrancar(const fs::path& programa) {
        auto conf = carpeta_.ruta() / "tinyproxy.conf";
        auto salida = carpeta_.ruta() / "salida";
        // Taken before the fork so the child can compare it with its current parent.
        pid_t padre = getpid();
        pid_t pid = fork();
        if (pid == 0) {
            // The death signal applies only from this call on. If the parent died just before it,
            // no signal would come, so the check on the next line ends the child by hand.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != padre) _exit(1);
            int fd = open(salida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            // With -d the proxy stays in the foreground, so the forked pid remains the one to
            // watch and kill.
            execl(programa.c_str(), "tinyproxy", "-d", "-c", conf.c_str(), nullptr);
            // Reached only if execl fails. Leaving with _exit avoids running the test program's
            // exit handlers in the child.
            _exit(127);
        }
        if (pid < 0) return;
        for (auto limite = std::chrono::steady_clock::now() + 5s;
             std::chrono::steady_clock::now() < limite; std::this_thread::sleep_for(20ms)) {
            // Checked before connecting: if another process owns the port, our child exits and the
            // stranger would answer in its place.
            if (waitpid(pid, nullptr, WNOHANG) == pid) return;  // el puerto ya era de otro
            if (responde(puerto_)) {
                // Stored only once the proxy answers, since the constructor reads it as the sign
                // of success.
                pid_ = pid;
                return;
            }
        }
        // The pid was not stored, so the destructor could not end this process; it has to be
        // killed and collected here before the next attempt.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    CarpetaTemporal carpeta_;
    int puerto_ = -1;
    pid_t pid_ = -1;
};

// nginx con el árbol publicado, por medio del mismo script que la demo y las pruebas de
// extremo a extremo.
class Nginx {
  public:
    explicit Nginx(const fs::path& arbol) {
        for (int intento = 0; intento < 5 && !en_marcha_; ++intento) {
            puerto_ = puerto_libre();
            // The state folder identifies the server: the destructor passes the same one to the
            // script to stop it.
            en_marcha_ = orden("start '" + arbol.string() + "' '" + estado_.texto() + "' " +
                               std::to_string(puerto_));
        }
        if (!en_marcha_) throw std::runtime_error("nginx did not start: " + estado_.leer("salida"));
    }
    ~Nginx() {
        if (en_marcha_) orden("stop '" + estado_.texto() + "'");
    }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    int puerto() const { return puerto_; }
    // Uses the name localhost, not the address; the no_proxy case and the CONNECT lines searched
    // for in the logs depend on that exact name.
    std::string base() const { return "https://localhost:" + std::to_string(puerto_) + "/patch"; }
    std::string raiz_pem() const { return estado_.leer("raiz.pem"); }

  private:
    // Runs through the shell, so folders are wrapped in single quotes and their paths must not
    // contain one. Success is exit status 0. The output file is overwritten by each order, and the
    // constructor quotes it when all attempts fail.
    bool orden(const std::string& argumentos) const {
        auto linea = std::string(TAVOKI_FUENTES) + "/scripts/servidor-parches " + argumentos +
                     " >'" + estado_.texto() + "/salida' 2>&1";
        return std::system(linea.c_str()) == 0;
    }

    CarpetaTemporal estado_;
    int puerto_ = -1;
    bool en_marcha_ = false;
};

// Las variables de proxy que libcurl lee en cada transferencia: la prueba fija las suyas
// sobre un entorno limpio.
prueba::EntornoTemporal entorno_proxy(const std::map<std::string, std::string>& valores) {
    // An empty optional stands for a variable that must be unset, so the proxy settings of the
    // machine running the test cannot leak in. The given values then replace those entries.
    // Callers keep the returned object in a local variable for as long as they make transfers.
    std::map<std::string, std::optional<std::string>> variables;
    for (const char* nombre : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                               "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        variables[nombre] = std::nullopt;
    for (const auto& [nombre, valor] : valores) variables[nombre] = valor;
    return prueba::EntornoTemporal(variables);
}

const std::map<std::string, std::string> publicados = {
    {"data/pack.bin", std::string(300'000, 'p')},
    {"System/juego.ini", "[juego]\nidioma=es\n"},
};

class ProxyReal : public testing::Test {
  protected:
    void SetUp() override {
        // The tree must be complete before nginx is started on it. Sizes and digests come from the
        // same strings that are written, here 300000 + 18 = 300018 bytes in total, so manifest and
        // files cannot drift apart.
        nlohmann::ordered_json lista = nlohmann::ordered_json::array();
        std::uint64_t total = 0;
        for (const auto& [path, datos] : publicados) {
            arbol.escribir("files/" + path, datos);
            lista.push_back(
                {{"path", path}, {"sha256", sha256_hex(datos)}, {"size", datos.size()}});
            total += datos.size();
        }
        arbol.escribir("manifest.json",
                       nlohmann::ordered_json{{"generated", "2026-12-01T10:00:00Z"},
                                              {"count", publicados.size()},
                                              {"totalSize", total},
                                              {"files", lista}}
                           .dump());
        nginx.emplace(arbol.ruta());
        ajustes.http = {nginx->base(), nginx->raiz_pem(), 5000ms, 5000ms};
        ajustes.descarga.espera_unidad = 1ms;
    }

    // The credentials, when given, must bring their own colon and final @, as in "user:pass@".
    std::string url_proxy(const Tinyproxy& proxy, const std::string& credenciales = "") const {
        return "http://" + credenciales + "127.0.0.1:" + std::to_string(proxy.puerto());
    }
    // The port belongs to this run's nginx, which ties a log line to this origin.
    std::string connect_al_origen() const {
        return "CONNECT localhost:" + std::to_string(nginx->puerto());
    }

    CarpetaTemporal arbol;
    // Optional because it can only start once SetUp has filled the tree. Declared after arbol, so
    // it is stopped before the tree it serves is destroyed.
    std::optional<Nginx> nginx;
    Tinyproxy abierto;
    // The configuration takes user and password separated by a space, while the proxy URL
    // separates them with a colon.
    Tinyproxy con_clave{"jugador s3creto"};
    AjustesMotor ajustes;
};

TEST_F(ProxyReal, check_and_update_go_through_the_proxy_from_the_environment_or_around_it) {
    enum class Via { abierto, con_clave, ninguno };
    struct Caso {
        const char* nombre;
        std::map<std::string, std::string> variables;
        Via via;  // el proxy que debe ver los CONNECT
    };
    const Caso casos[] = {
        {"a plain proxy in https_proxy", {{"https_proxy", url_proxy(abierto)}}, Via::abierto},
        {"a proxy that asks for sign-in, with it in the proxy URL",
         {{"https_proxy", url_proxy(con_clave, "jugador:s3creto@")}},
         Via::con_clave},
        {"a plain proxy in ALL_PROXY", {{"ALL_PROXY", url_proxy(abierto)}}, Via::abierto},
        // Sin credenciales ese proxy rechaza todo CONNECT: sólo llega quien lo rodea.
        {"no_proxy naming the origin around a proxy that would refuse",
         {{"https_proxy", url_proxy(con_clave)}, {"no_proxy", "localhost"}},
         Via::ninguno},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CarpetaTemporal cliente;
        // The proxies live through all cases and their logs keep growing, so the size is noted to
        // look later only at what this case added.
        auto antes_abierto = abierto.registro().size();
        auto antes_con_clave = con_clave.registro().size();
        // Must come before the client is created and stay in scope until the last transfer of the
        // case.
        auto entorno = entorno_proxy(caso.variables);

        // La comprobación nunca mira el estado del manifiesto; el cliente debe darlo igual.
        auto cliente_http = crear_cliente(ajustes.http);
        ASSERT_TRUE(cliente_http.has_value());
        auto manifiesto = pedir_manifiesto(**cliente_http);
        ASSERT_TRUE(manifiesto.has_value()) << manifiesto.error().texto;
        EXPECT_EQ(manifiesto->codigo, 200);

        auto plan =
            comprobar(cliente.texto(), TipoComprobacion::normal, ajustes.http, std::nullopt);
        ASSERT_TRUE(plan.has_value()) << plan.error();
        EXPECT_EQ(plan->nuevos, publicados.size());
        auto resultado = actualizar(cliente.texto(), *plan, ajustes, [](const Progreso&) {});
        // Comparing the written form covers the flag, the message and the empty list of failures
        // at once. The 2 in the message is the number of entries in publicados.
        EXPECT_EQ(escribir_resultado(resultado),
                  escribir_resultado(Resultado{true, "2 file(s) updated", {}}));
        for (const auto& [path, datos] : publicados)
            EXPECT_EQ(sha256_hex(cliente.leer(path)), sha256_hex(datos)) << path;
        // A second check on the same folder must find both files up to date, which confirms that
        // the update left what the manifest describes.
        auto despues =
            comprobar(cliente.texto(), TipoComprobacion::normal, ajustes.http, std::nullopt);
        ASSERT_TRUE(despues.has_value()) << despues.error();
        EXPECT_EQ(despues->al_dia, publicados.size());

        bool por_abierto =
            abierto.registro().substr(antes_abierto).find(connect_al_origen()) != std::string::npos;
        bool por_con_clave =
            con_clave.registro().substr(antes_con_clave).find(connect_al_origen()) !=
            std::string::npos;
        // Both proxies are checked in every case, so traffic through the wrong one is noticed too.
        // With no_proxy neither may have seen a CONNECT, and since the update still worked, it
        // went straight to the origin.
        EXPECT_EQ(por_abierto, caso.via == Via::abierto);
        EXPECT_EQ(por_con_clave, caso.via == Via::con_clave);
    }
}

TEST_F(ProxyReal, a_proxy_that_refuses_the_tunnel_leaves_the_server_unreachable) {
    const std::string sin_respuesta =
        "Could not reach the patch server: error sending request for url (" + nginx->base() +
        "/manifest.json)";
    // Missing and wrong credentials must give the same message, the one for a server that cannot
    // be reached, with the manifest's address and no mention of the proxy.
    for (std::string credenciales : {"", "jugador:otra@"}) {
        SCOPED_TRACE(credenciales);
        CarpetaTemporal cliente;
        auto entorno = entorno_proxy({{"https_proxy", url_proxy(con_clave, credenciales)}});
        auto plan =
            comprobar(cliente.texto(), TipoComprobacion::normal, ajustes.http, std::nullopt);
        ASSERT_FALSE(plan.has_value());
        EXPECT_EQ(plan.error(), sin_respuesta);
    }
    // Proves that the attempt did arrive at the proxy and was turned down there, rather than
    // failing earlier for some other reason.
    EXPECT_NE(con_clave.registro().find(connect_al_origen()), std::string::npos);
}

TEST_F(ProxyReal, the_log_names_a_refusing_proxy_without_its_credentials) {
    CarpetaTemporal registro, cliente;
    auto entorno = entorno_proxy({{"https_proxy", url_proxy(con_clave, "jugador:otra@")}});
    ASSERT_TRUE(abrir_registro({.archivo = registro.ruta() / "launcher.log"}));
    auto plan = comprobar(cliente.texto(), TipoComprobacion::normal, ajustes.http, std::nullopt);
    // Replaces the settings that point to this file before any assertion can end the test, so the
    // tests that follow do not inherit them.
    abrir_registro({});
    ASSERT_FALSE(plan.has_value());
    auto texto = registro.leer("launcher.log");
    EXPECT_NE(texto.find("failed: proxy refused the tunnel (curl "), std::string::npos) << texto;
    // The address must appear with its port and the variable it came from, but in the form without
    // credentials; the two searches below confirm that neither the password nor the user name was
    // logged.
    EXPECT_NE(texto.find("proxy " + url_proxy(con_clave) + "/ from https_proxy"), std::string::npos)
        << texto;
    EXPECT_EQ(texto.find("otra"), std::string::npos) << texto;
    EXPECT_EQ(texto.find("jugador"), std::string::npos) << texto;
}

}  // namespace
}  // namespace tavoki
