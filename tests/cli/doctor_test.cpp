// `tavoki-patch doctor` y el registro de tavoki-patch: el binario real contra el servidor
// guionado, con el registro en una carpeta de la prueba.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>

#include <nlohmann/json.hpp>

#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/orden_prueba.hpp"
#include "apoyo/servidor_prueba.hpp"
#include "apoyo/tmpfs_prueba.hpp"

namespace tavoki {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using prueba::RespuestaGuionada;
using prueba::ServidorPrueba;

using Salida = prueba::SalidaOrden;

std::string leer(const fs::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), {}};
}

// tavoki-patch con el registro bajo `estado` y sin proxies del entorno.
Salida ejecutar(const fs::path& estado, const std::string& argumentos,
                const std::string& entorno = "") {
    return prueba::ejecutar_orden(
        "env -u http_proxy -u HTTP_PROXY -u https_proxy -u HTTPS_PROXY -u all_proxy -u ALL_PROXY "
        "XDG_STATE_HOME='" +
        estado.string() + "' " + entorno + " " + TAVOKI_PATCH + " " + argumentos);
}

std::string fecha_http(std::time_t t) {
    char texto[64];
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(texto, sizeof texto, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return texto;
}

const std::string manifiesto = R"({"generated":"2026-12-01T10:00:00Z","count":1,"totalSize":5,)"
                               R"("files":[{"path":"data/a.txt","sha256":")" +
                               prueba::sha256_hex("hola\n") + R"(","size":5}]})";

// El manifiesto con la cabecera Date que se pida (la hora de ahora más `desfase` segundos).
prueba::Guion con_fecha(std::int64_t desfase) {
    return [desfase](const prueba::PeticionRecibida& p) {
        RespuestaGuionada r;
        if (p.ruta != "/patch/manifest.json") return RespuestaGuionada{.codigo = 404};
        r.cuerpo = manifiesto;
        r.cabeceras = {{"Date", fecha_http(std::time(nullptr) + desfase)}};
        return r;
    };
}

struct CasoDoctor {
    std::string nombre;
    prueba::OpcionesServidor opciones;
    bool servidor_cerrado = false;
    std::int64_t desfase = 0;
    std::string carpeta;  // vacía: una carpeta temporal escribible
    std::string paso;     // el primer paso que falla; vacío: ninguno
    std::string detalle;  // parte de su línea
};

TEST(Doctor, names_the_first_failing_step_and_exits_non_zero) {
    std::vector<CasoDoctor> casos{
        {"good setup", {}, false, 0, "", "", ""},
        {"no server", {}, true, 0, "", "connect", "connection refused"},
        {"foreign root", {.raiz_ajena = true}, false, 0, "", "tls", "unknown authority"},
        {"expired certificate", {.caducado = true}, false, 0, "", "tls", "certificate expired"},
        {"clock far off", {}, false, -3 * 86400, "", "clock", "local clock ahead by"},
        // Ni root escribe en /proc.
        {"unwritable folder", {}, false, 0, "/proc", "folder", "not writable"},
        {"missing folder", {}, false, 0, "/nada/aqui", "folder", "not found"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorPrueba servidor(caso.opciones);
        servidor.guion(con_fecha(caso.desfase));
        CarpetaTemporal estado, cliente;
        auto raiz = cliente.escribir("raiz.pem", servidor.raiz_pem());
        std::string base = caso.servidor_cerrado ? "https://127.0.0.1:1/patch" : servidor.base();
        std::string dir = caso.carpeta.empty() ? cliente.texto() : caso.carpeta;
        auto salida = ejecutar(estado.ruta(),
                               "doctor " + dir + " --server " + base + " --ca " + raiz.string());
        EXPECT_EQ(salida.codigo, caso.paso.empty() ? 0 : 1) << salida.texto << salida.errores;
        if (caso.paso.empty()) {
            EXPECT_NE(salida.texto.find("All checks passed."), std::string::npos) << salida.texto;
            EXPECT_NE(salida.texto.find("clock     OK"), std::string::npos) << salida.texto;
            EXPECT_NE(salida.texto.find("tls       OK    TLSv1."), std::string::npos)
                << salida.texto;
        } else {
            EXPECT_NE(salida.texto.find("First failing step: " + caso.paso + "\n"),
                      std::string::npos)
                << salida.texto;
            auto linea = salida.texto.find("\n" + caso.paso);
            ASSERT_NE(linea, std::string::npos) << salida.texto;
            auto fin = salida.texto.find('\n', linea + 1);
            EXPECT_NE(salida.texto.substr(linea, fin - linea).find("FAIL  "), std::string::npos)
                << salida.texto;
            EXPECT_NE(salida.texto.substr(linea, fin - linea).find(caso.detalle), std::string::npos)
                << salida.texto;
        }
        // --json: lo mismo, legible por una máquina.
        auto json = ejecutar(
            estado.ruta(), "doctor " + dir + " --json --server " + base + " --ca " + raiz.string());
        auto informe = nlohmann::json::parse(json.texto);
        EXPECT_EQ(informe["first_failure"],
                  caso.paso.empty() ? nlohmann::json(nullptr) : nlohmann::json(caso.paso));
        EXPECT_EQ(json.codigo, salida.codigo);
    }
}

TEST(Doctor, a_refused_chain_is_shown_with_its_subjects_and_dates) {
    ServidorPrueba servidor({.caducado = true});
    CarpetaTemporal estado, cliente;
    auto raiz = cliente.escribir("raiz.pem", servidor.raiz_pem());
    auto salida = ejecutar(estado.ruta(), "doctor " + cliente.texto() + " --server " +
                                              servidor.base() + " --ca " + raiz.string());
    EXPECT_NE(salida.texto.find("served: "), std::string::npos) << salida.texto;
    EXPECT_NE(salida.texto.find("served: CN = localhost ("), std::string::npos) << salida.texto;
    EXPECT_NE(salida.texto.find(" GMT"), std::string::npos) << salida.texto;
}

TEST(TavokiPatchRegistro, verbose_copies_the_records_to_stderr_and_leaves_stdout_alone) {
    ServidorPrueba servidor;
    servidor.guion(con_fecha(0));
    CarpetaTemporal estado, cliente;
    auto raiz = cliente.escribir("raiz.pem", servidor.raiz_pem());
    auto red = " --server " + servidor.base() + " --ca " + raiz.string();
    auto callado = ejecutar(estado.ruta(), "check " + cliente.texto() + " --json" + red);
    auto detallado = ejecutar(estado.ruta(), "check " + cliente.texto() + " --json" + red + " -v");
    ASSERT_EQ(callado.codigo, 0) << callado.errores;
    EXPECT_EQ(detallado.texto, callado.texto);
    EXPECT_TRUE(nlohmann::json::accept(detallado.texto));
    EXPECT_TRUE(callado.errores.empty()) << callado.errores;
    for (const char* parte : {"tavoki-patch ", " started: server ", "/patch/manifest.json -> 200",
                              "check: 1 files published, 0 up to date, 1 missing", "exit status 0"})
        EXPECT_NE(detallado.errores.find(parte), std::string::npos) << parte << detallado.errores;
    // Las mismas líneas, también en el registro del usuario.
    auto registro = leer(estado.ruta() / "tavoki" / "launcher.log");
    EXPECT_NE(registro.find("/patch/manifest.json -> 200"), std::string::npos) << registro;

    // --verbose en cualquier suborden, también en las de operador.
    auto publicado =
        ejecutar(estado.ruta(), "publish " + cliente.texto() + " " +
                                    (cliente.ruta() / "arbol").string() + " --verbose");
    EXPECT_EQ(publicado.codigo, 0) << publicado.errores;
}

TEST(TavokiPatchRegistro, the_log_holds_the_key_fingerprint_never_the_key_nor_proxy_credentials) {
    ServidorPrueba servidor;
    servidor.guion(con_fecha(0));
    CarpetaTemporal estado, cliente;
    auto raiz = cliente.escribir("raiz.pem", servidor.raiz_pem());
    auto privada = cliente.ruta() / "privada.pem";
    auto clave = ejecutar(estado.ruta(), "keygen " + privada.string());
    ASSERT_EQ(clave.codigo, 0) << clave.errores;
    auto publica = cliente.escribir("publica.pem", clave.texto);
    auto salida = ejecutar(estado.ruta(),
                           "check " + cliente.texto() + " --server " + servidor.base() + " --ca " +
                               raiz.string() + " --key " + publica.string() + " -v",
                           "https_proxy=http://jugador:s3creto@127.0.0.1:1");
    EXPECT_EQ(salida.codigo, 1);
    auto registro = leer(estado.ruta() / "tavoki" / "launcher.log");
    EXPECT_NE(registro.find("publisher key sha256:"), std::string::npos) << registro;
    EXPECT_NE(registro.find("proxy http://127.0.0.1:1/ from https_proxy"), std::string::npos)
        << registro;
    // Ni un trozo de la clave (su base64), ni la contraseña ni el usuario del proxy.
    auto cuerpo_clave = clave.texto.substr(clave.texto.find('\n') + 1, 40);
    auto privada_texto = leer(privada);
    auto cuerpo_privada = privada_texto.substr(privada_texto.find('\n') + 1, 40);
    for (const auto& secreto :
         {cuerpo_clave, cuerpo_privada, std::string("s3creto"), std::string("jugador")}) {
        EXPECT_EQ(registro.find(secreto), std::string::npos) << secreto;
        EXPECT_EQ(salida.errores.find(secreto), std::string::npos) << secreto;
    }
}

TEST(TavokiPatchRegistro, an_unwritable_log_changes_nothing_and_version_prints_the_version) {
    ServidorPrueba servidor;
    servidor.guion(con_fecha(0));
    CarpetaTemporal cliente;
    auto raiz = cliente.escribir("raiz.pem", servidor.raiz_pem());
    auto archivo = cliente.escribir("no-es-carpeta", "x");
    // Un disco lleno hasta el último byte: el registro se abre, pero nada cabe en él.
    prueba::Tmpfs disco(1);
    if (disco.montado()) {
        std::ofstream relleno(disco.ruta() / "relleno", std::ios::binary);
        std::string trozo(4096, 'x');
        while (relleno.write(trozo.data(), static_cast<std::streamsize>(trozo.size()))) {
        }
    }
    std::vector<std::pair<std::string, fs::path>> casos{{"a file where its folder goes", archivo}};
    if (disco.montado()) casos.push_back({"a full disk", disco.ruta()});
    for (const auto& [nombre, estado] : casos) {
        SCOPED_TRACE(nombre);
        auto salida = ejecutar(estado, "check " + cliente.texto() + " --server " + servidor.base() +
                                           " --ca " + raiz.string());
        EXPECT_EQ(salida.codigo, 0);
        EXPECT_TRUE(salida.errores.empty()) << salida.errores;
        EXPECT_NE(salida.texto.find("1 to download"), std::string::npos) << salida.texto;
    }
    if (disco.montado())
        EXPECT_TRUE(leer(disco.ruta() / "tavoki" / "launcher.log").empty());
    else
        std::cout << "a full disk: skipped, cannot mount a tmpfs here (not root?)\n";

    auto version = ejecutar(archivo, "--version");
    EXPECT_EQ(version.codigo, 0) << version.errores;
    EXPECT_EQ(version.texto, "0.1.0\n");
}

}  // namespace
}  // namespace tavoki
