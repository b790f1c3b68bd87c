// tavoki-patch como lo usa un operador: el binario real, un servidor HTTPS y carpetas reales.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include <nlohmann/json.hpp>

#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/orden_prueba.hpp"
#include "apoyo/servidor_prueba.hpp"

namespace tavoki {
namespace {

using prueba::sha256_hex;

using Salida = prueba::SalidaOrden;
using prueba::ejecutar;

std::string leer_todo(const std::filesystem::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), {}};
}

std::string citar(const std::string& texto) {
    return "'" + texto + "'";
}

struct Banco {
    prueba::ServidorPrueba servidor;
    prueba::CarpetaTemporal trabajo;
    std::filesystem::path raiz = trabajo.escribir("raiz.pem", servidor.raiz_pem());

    std::string red() const { return " --server " + servidor.base() + " --ca " + raiz.string(); }

    // Publica `origen` con el binario y sirve el árbol resultante.
    nlohmann::json publicar(const std::filesystem::path& origen) {
        auto arbol = trabajo.ruta() / "arbol";
        auto salida = ejecutar("publish " + origen.string() + " " + arbol.string() +
                               " --generated 2026-12-01T10:00:00Z");
        EXPECT_EQ(salida.codigo, 0) << salida.errores;
        std::map<std::string, std::string> rutas{
            {"/patch/manifest.json", leer_todo(arbol / "manifest.json")}};
        for (auto& entrada : std::filesystem::recursive_directory_iterator(arbol / "files"))
            if (entrada.is_regular_file())
                rutas["/patch/files/" +
                      entrada.path().lexically_relative(arbol / "files").generic_string()] =
                    leer_todo(entrada.path());
        servidor.servir(rutas);
        return nlohmann::json::parse(rutas["/patch/manifest.json"]);
    }
};

TEST(TavokiPatch, publish_lists_every_file_sorted_and_skips_partial_and_cache_files) {
    prueba::CarpetaTemporal origen, destino;
    origen.escribir("data/b.txt", "bb");
    origen.escribir("System/a.ini", "a");
    origen.escribir("data/c.bin.0a1b2c3d.part", "a medias");
    origen.escribir(".tavo-cache.json", "{}");
    origen.escribir("data/.tavo-cache.json", "no es la caché");

    auto salida = ejecutar("publish " + origen.texto() + " " + destino.texto() + " --generated G");
    ASSERT_EQ(salida.codigo, 0) << salida.errores;
    // La forma troceada de cada archivo la prueba publicacion_troceada_test.cpp.
    auto manifiesto = nlohmann::json::parse(destino.leer("manifest.json"));
    for (auto& archivo : manifiesto["files"]) {
        EXPECT_EQ(archivo.erase("index") + archivo.erase("object"), 2u) << archivo;
    }
    EXPECT_EQ(manifiesto,
              nlohmann::json::parse(R"({"generated":"G","count":3,"totalSize":18,"files":[
                {"path":"System/a.ini","sha256":")" +
                                    sha256_hex("a") + R"(","size":1},
                {"path":"data/.tavo-cache.json","sha256":")" +
                                    sha256_hex("no es la caché") + R"(","size":15},
                {"path":"data/b.txt","sha256":")" +
                                    sha256_hex("bb") + R"(","size":2}]})"));
    EXPECT_EQ(destino.leer("files/data/b.txt"), "bb");
    EXPECT_FALSE(std::filesystem::exists(destino.ruta() / "files/data/c.bin.0a1b2c3d.part"));
    EXPECT_FALSE(std::filesystem::exists(destino.ruta() / "manifest.json.tmp"));
}

TEST(TavokiPatch, publish_refuses_a_file_name_that_is_not_utf8_and_writes_no_manifest) {
    prueba::CarpetaTemporal origen, destino;
    origen.escribir("data/bien.txt", "b");
    origen.escribir("data/sub/mal\xFF.bin", "m");

    auto salida = ejecutar("publish " + origen.texto() + " " + destino.texto() + " --generated G");
    EXPECT_EQ(salida.codigo, 1);
    EXPECT_EQ(salida.errores, "file name is not valid UTF-8: data/sub/mal\xEF\xBF\xBD.bin\n");
    EXPECT_FALSE(std::filesystem::exists(destino.ruta() / "manifest.json"));
}

// Los programas llevan las marcas de PEM como constantes sin llevar clave: se publican. Una
// clave de verdad, en cualquiera de sus formas y en cualquier sitio del archivo, no.
TEST(TavokiPatch, publish_refuses_a_real_pem_private_key_and_publishes_a_marker_text_without_one) {
    const std::string cuerpo =
        "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgya+p2EW6dRZrXCFX\n"
        "Z7HWk05Qw9s26JsSe4piKxIPZyGhRANCAARg/tS6JVqdMclh63TGNW1owEm4kjth\n"
        "+mzmaWIuYPKftnkD/hAIuLyZpBrp6VYovGTy8bIMLX6fUXejwpTURiKZ\n";
    auto clave = [&](std::string etiqueta, std::string salto = "\n") {
        std::string texto =
            "-----BEGIN " + etiqueta + "-----\n" + cuerpo + "-----END " + etiqueta + "-----\n";
        std::string hecho;
        for (char c : texto) hecho += c == '\n' ? salto : std::string(1, c);
        return hecho;
    };
    std::string sin_ultimo_salto = clave("PRIVATE KEY");
    sin_ultimo_salto.pop_back();
    std::string una_linea = cuerpo;
    std::erase(una_linea, '\n');
    una_linea = una_linea + una_linea + una_linea + una_linea + una_linea;

    const std::string nulo(1, '\0');
    struct Caso {
        std::string nombre, contenido;
        bool rechazado;
    };
    std::vector<Caso> casos = {
        {"pkcs8", clave("PRIVATE KEY"), true},
        {"sec1", clave("EC PRIVATE KEY"), true},
        {"rsa", clave("RSA PRIVATE KEY"), true},
        {"dsa", clave("DSA PRIVATE KEY"), true},
        {"cifrada", clave("ENCRYPTED PRIVATE KEY"), true},
        {"openssh", clave("OPENSSH PRIVATE KEY"), true},
        {"cifrada a la antigua",
         "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n"
         "DEK-Info: AES-128-CBC,3F17F5316E2BAC89\n\n" +
             cuerpo + "-----END RSA PRIVATE KEY-----\n",
         true},
        {"crlf", clave("EC PRIVATE KEY", "\r\n"), true},
        {"sin salto final", sin_ultimo_salto, true},
        {"cuerpo de una sola línea larga",
         "-----BEGIN PRIVATE KEY-----\n" + una_linea + "\n-----END PRIVATE KEY-----\n", true},
        {"dentro de un json", R"({"tls": {"key": ")" + clave("PRIVATE KEY", "\\n") + R"("}})",
         true},
        {"dentro de un archivo comprimido sin comprimir",
         "PK\x03\x04" + nulo + nulo + "\x01\n" + clave("PRIVATE KEY"), true},
        // El primer trozo que se lee es de 1 MiB: la clave cae entre dos.
        {"entre dos trozos", std::string((1u << 20) - 100, 'x') + "\n" + clave("PRIVATE KEY"),
         true},
        {"marca sin cuerpo", "-----BEGIN RSA PRIVATE KEY-----\n-----END RSA PRIVATE KEY-----\n",
         false},
        {"cuerpo sin END", "-----BEGIN PRIVATE KEY-----\n" + cuerpo + "and then prose\n", false},
        {"cuerpo sin END al final", "-----BEGIN PRIVATE KEY-----\n" + cuerpo, false},
        {"END de otra etiqueta",
         "-----BEGIN EC PRIVATE KEY-----\n" + cuerpo + "-----END RSA PRIVATE KEY-----\n", false},
        {"constantes de un programa",
         nulo + "-----BEGIN OPENSSH PRIVATE KEY-----\n" + nulo +
             "-----END OPENSSH PRIVATE KEY-----\n" + nulo + "%s\n" + nulo +
             "-----BEGIN PRIVATE KEY-----" + nulo + nulo,
         false},
        {"texto de un fuente en C",
         "static const char m[] = \"-----BEGIN EC PRIVATE KEY-----\\n\";\n"
         "static const char f[] = \"-----END EC PRIVATE KEY-----\\n\";\n",
         false},
        // Un programa no es un archivo de clave, aunque lleve una de prueba compilada dentro
        // (libgnutls lleva las de su autoprueba).
        {"programa con una clave de prueba dentro",
         "\x7f"
         "ELF\x02\x01\x01" +
             nulo + nulo + "\n" + clave("EC PRIVATE KEY"),
         false},
        {"programa de Windows", "MZ\x90" + nulo + "\n" + clave("PRIVATE KEY"), false},
        {"clave pública", "-----BEGIN PUBLIC KEY-----\n" + cuerpo + "-----END PUBLIC KEY-----\n",
         false},
    };
    // Programas reales: tavoki-patch siempre; los de Debian donde estén.
    for (std::string programa : {std::string(TAVOKI_PATCH), std::string("/usr/bin/ssh-keygen"),
                                 std::string("/usr/lib/x86_64-linux-gnu/libgnutls.so.30")})
        if (std::filesystem::exists(programa))
            casos.push_back(
                {std::filesystem::path(programa).filename().string(), leer_todo(programa), false});

    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        prueba::CarpetaTemporal origen, destino;
        origen.escribir("System/a.ini", "a");
        origen.escribir("bin/archivo", caso.contenido);
        auto salida =
            ejecutar("publish " + origen.texto() + " " + destino.texto() + " --generated G");
        if (caso.rechazado) {
            EXPECT_EQ(salida.codigo, 1);
            EXPECT_EQ(salida.errores,
                      "bin/archivo holds a private key (PEM): remove it from the client folder, or "
                      "look at it and publish it anyway with --allow-key-in bin/archivo\n");
            EXPECT_FALSE(std::filesystem::exists(destino.ruta() / "manifest.json"));
        } else {
            EXPECT_EQ(salida.codigo, 0) << salida.errores;
            EXPECT_EQ(destino.leer("files/bin/archivo"), caso.contenido);
        }
    }
}

TEST(TavokiPatch, publish_stamps_the_current_utc_time_when_no_stamp_is_given) {
    prueba::CarpetaTemporal origen, destino;
    origen.escribir("data/a.txt", "a");
    auto sello = [](std::time_t instante) {
        std::tm utc{};
        gmtime_r(&instante, &utc);
        char texto[32];
        std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%SZ", &utc);
        return std::string(texto);
    };
    auto antes = std::time(nullptr);
    auto salida = ejecutar("publish " + origen.texto() + " " + destino.texto());
    auto despues = std::time(nullptr);
    ASSERT_EQ(salida.codigo, 0) << salida.errores;
    std::string generado = nlohmann::json::parse(destino.leer("manifest.json"))["generated"];
    // El texto ordena como el tiempo: basta con que caiga entre los dos sellos.
    EXPECT_GE(generado, sello(antes));
    EXPECT_LE(generado, sello(despues));
    EXPECT_EQ(generado.size(), sello(antes).size()) << generado;
}

TEST(TavokiPatch,
     check_json_prints_the_plan_the_page_receives_and_update_brings_the_folder_up_to_date) {
    Banco banco;
    prueba::CarpetaTemporal origen, cliente;
    origen.escribir("data/a b#é.txt", "contenido a");
    origen.escribir("SystemEN/c.dat", std::string(300'000, 'c'));
    banco.publicar(origen.ruta());
    cliente.escribir("data/sobra.txt", "x");

    auto check = ejecutar("check " + citar(cliente.texto()) + " --json" + banco.red());
    ASSERT_EQ(check.codigo, 0) << check.errores;
    EXPECT_EQ(
        check.texto,
        R"({"al_dia":0,"nuevos":2,"distintos":0,"bytes":300011,"publicado":"2026-12-01T10:00:00Z",)"
        R"("total_archivos":2,"total_bytes":300011,"pendientes":[)"
        R"({"path":"SystemEN/c.dat","sha256":")" +
            sha256_hex(std::string(300'000, 'c')) +
            R"(","size":300000},)"
            R"({"path":"data/a b#é.txt","sha256":")" +
            sha256_hex("contenido a") +
            R"(","size":11}],)"
            R"("sobrantes":["data/sobra.txt"]})"
            "\n");

    auto update = ejecutar("update " + citar(cliente.texto()) + " --json" + banco.red());
    ASSERT_EQ(update.codigo, 0) << update.errores;
    std::vector<std::string> lineas;
    std::istringstream texto(update.texto);
    for (std::string linea; std::getline(texto, linea);) lineas.push_back(linea);
    ASSERT_EQ(lineas.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(lineas[0])["hechos"], 1);
    EXPECT_TRUE(lineas[1].starts_with(
        R"({"hechos":2,"total":2,"bytes_hechos":300011,"bytes_total":300011,"archivo":)"))
        << lineas[1];
    EXPECT_EQ(lineas[2], R"({"ok":true,"mensaje":"2 file(s) updated","fallidos":[]})");
    EXPECT_EQ(cliente.leer("data/a b#é.txt"), "contenido a");

    auto otra = ejecutar("check " + citar(cliente.texto()) + " --json" + banco.red());
    ASSERT_EQ(otra.codigo, 0);
    auto plan = nlohmann::json::parse(otra.texto);
    EXPECT_EQ(plan["al_dia"], 2);
    EXPECT_TRUE(plan["pendientes"].empty());
}

TEST(TavokiPatch, failures_go_to_stderr_with_exit_status_one) {
    Banco banco;
    prueba::CarpetaTemporal cliente;
    banco.servidor.servir({{"/patch/manifest.json", "<html>"}});
    for (std::string orden : {"check", "update"}) {
        auto salida = ejecutar(orden + " " + cliente.texto() + " --json" + banco.red());
        EXPECT_EQ(salida.codigo, 1) << orden;
        EXPECT_EQ(salida.texto, "") << orden;
        EXPECT_EQ(salida.errores, "The manifest could not be read: error decoding response body\n")
            << orden;
    }
}

TEST(TavokiPatch, update_reports_the_failed_files_and_exits_with_one) {
    Banco banco;
    prueba::CarpetaTemporal origen, cliente;
    origen.escribir("data/a.txt", "a");
    auto manifiesto = banco.publicar(origen.ruta());
    banco.servidor.servir({{"/patch/manifest.json", manifiesto.dump()}});  // sin los archivos: 404

    // Diez intentos con sus esperas: la orden tarda, pero no se queda colgada.
    auto salida = ejecutar("update " + cliente.texto() + " --json" + banco.red());
    EXPECT_EQ(salida.codigo, 1);
    EXPECT_NE(
        salida.texto.find(R"({"ok":false,"mensaje":"1 of 1 could not be updated",)"
                          R"("fallidos":[["data/a.txt","the server replied 404 Not Found"]]})"),
        std::string::npos)
        << salida.texto;
}

TEST(TavokiPatch, call_goes_through_the_command_bridge) {
    Banco banco;
    prueba::CarpetaTemporal cliente;
    struct Caso {
        std::string argumentos;
        int codigo;
        std::string texto;
    } casos[] = {
        {"call forzar", 1, "error Command forzar not found\n"},
        {"call comprobar " + citar(R"({"dir":"/no/existe","forzar":false})"), 1,
         "error Folder not found: /no/existe\n"},
        {"call jugar '{}'", 1,
         "error invalid args `dir` for command `jugar`: command jugar missing required key dir\n"},
        {"call jugar " + citar(R"({"dir":")" + cliente.texto() + R"("})"), 1,
         "error TavoKI.exe was not found in " + cliente.texto() + "\n"},
        // El texto de los argumentos llega entero al puente, que responde con el fallo del lector.
        {"call comprobar " + citar(R"({"dir":)"), 1,
         "error invalid args `dir` for command `comprobar`: parse error at line 1, column 8: "
         "syntax error while "
         "parsing value - unexpected end of input; expected '[', '{', or a literal\n"},
    };
    for (const auto& caso : casos) {
        auto salida = ejecutar(caso.argumentos + banco.red());
        EXPECT_EQ(salida.codigo, caso.codigo) << caso.argumentos;
        EXPECT_EQ(salida.texto, caso.texto) << caso.argumentos;
    }
    auto carpeta = ejecutar("call carpeta_cliente");
    EXPECT_EQ(carpeta.codigo, 0);
    EXPECT_TRUE(carpeta.texto.starts_with("ok \"")) << carpeta.texto;
}

TEST(TavokiPatch, call_jugar_ends_like_the_launcher_with_the_exit_requests_code_after_the_delay) {
    prueba::CarpetaTemporal cliente;
    cliente.escribir("TavoKI.exe", "#!/bin/sh\nexit 0\n");
    auto inicio = std::chrono::steady_clock::now();
    auto salida = ejecutar("call jugar " + citar(R"({"dir":")" + cliente.texto() + R"("})"));
    auto duracion = std::chrono::steady_clock::now() - inicio;
    EXPECT_EQ(salida.texto, "ok null\n");
    EXPECT_EQ(salida.codigo, 0) << salida.errores;
    // La salida llega 1,5 s después de la respuesta, no al responder.
    EXPECT_GE(duracion, std::chrono::milliseconds(1400));
    EXPECT_LE(duracion, std::chrono::seconds(10));
}

}  // namespace
}  // namespace tavoki
