// publish ante un origen que no debe salir: paths que los lanzadores de los jugadores (en
// Windows) no pueden instalar y archivos con claves privadas. El binario real y carpetas reales;
// lo que se niega deja OUT como estaba.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "actualizador/base64.hpp"
#include "actualizador/formatos_p256.hpp"
#include "actualizador/hexadecimal.hpp"
#include "actualizador/pem.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/orden_prueba.hpp"

namespace tavoki {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using prueba::ejecutar;

std::string citar(const fs::path& ruta) {
    return "'" + ruta.string() + "'";
}

// Todo lo que hay bajo `raiz`, con su contenido: vacío si no existe.
std::map<std::string, std::string> foto(const fs::path& raiz) {
    std::map<std::string, std::string> salida;
    if (!fs::exists(raiz)) return salida;
    for (const auto& entrada : fs::recursive_directory_iterator(raiz)) {
        std::string contenido = "(folder)";
        if (entrada.is_regular_file()) {
            std::ifstream archivo(entrada.path(), std::ios::binary);
            contenido.assign(std::istreambuf_iterator<char>(archivo), {});
        }
        salida[entrada.path().lexically_relative(raiz).string()] = contenido;
    }
    return salida;
}

// Publica `origen` con `opciones` dos veces: en un OUT que no existe, que debe seguir sin
// existir, y sobre uno ya publicado, que debe quedar byte a byte igual. Devuelve la primera
// salida; las dos deben coincidir.
prueba::SalidaOrden publicar_negado(const fs::path& origen, const std::string& opciones = "") {
    CarpetaTemporal trabajo, previo;
    previo.escribir("System/a.ini", "a");
    auto nuevo = trabajo.ruta() / "nuevo";
    auto publicado = trabajo.ruta() / "publicado";
    EXPECT_EQ(ejecutar("publish " + citar(previo.ruta()) + " " + citar(publicado)).codigo, 0);
    auto antes = foto(publicado);

    auto salida = ejecutar("publish " + citar(origen) + " " + citar(nuevo) + opciones);
    EXPECT_NE(salida.codigo, 0);
    EXPECT_FALSE(fs::exists(nuevo)) << "publish created OUT";
    auto sobre = ejecutar("publish " + citar(origen) + " " + citar(publicado) + opciones);
    EXPECT_EQ(sobre.codigo, salida.codigo);
    EXPECT_EQ(sobre.errores, salida.errores);
    EXPECT_EQ(foto(publicado), antes) << "publish changed an existing OUT";
    return salida;
}

const std::string cabecera_una = "cannot publish 1 path that players' launchers cannot install:\n";
const std::string mayusculas = " (letter case does not count there)";

TEST(PublicarRechazos, a_path_players_launchers_cannot_install_stops_publish_before_out) {
    struct Caso {
        std::vector<std::string> archivos;  // junto a System/a.ini, que sí se publica
        std::string linea;                  // la que nombra el path negado
    };
    const std::string largo(242, 'n');
    std::vector<Caso> casos = {
        // De /usr/share/man/man3: todo lanzador lo rechaza, también el de Linux.
        {{"JSON::backportPP::Compat5005.3pm.gz"},
         R"(JSON::backportPP::Compat5005.3pm.gz: the launcher refuses ":" in the first segment)"},
        {{"data/JSON::x.gz"}, R"(data/JSON::x.gz: ":" is not allowed in a file name on Windows)"},
        {{"data/a<b"}, R"(data/a<b: "<" is not allowed in a file name on Windows)"},
        {{"data/a>b"}, R"(data/a>b: ">" is not allowed in a file name on Windows)"},
        {{"data/a\"b"}, R"(data/a"b: '"' is not allowed in a file name on Windows)"},
        {{"data/a|b"}, R"(data/a|b: "|" is not allowed in a file name on Windows)"},
        {{"data/a?b"}, R"(data/a?b: "?" is not allowed in a file name on Windows)"},
        {{"data/a*b"}, R"(data/a*b: "*" is not allowed in a file name on Windows)"},
        {{"data/a\tb.txt"},
         R"(data/a\x09b.txt: control character 0x09 is not allowed in a file name on Windows)"},
        {{"data/nombre."},
         R"(data/nombre.: "nombre." ends in "." or a blank, which Windows cuts off)"},
        {{"data/nombre "},
         R"(data/nombre : "nombre " ends in "." or a blank, which Windows cuts off)"},
        {{"data/sub./x.txt"},
         R"(data/sub./x.txt: "sub." ends in "." or a blank, which Windows cuts off)"},
        {{"data/con.txt"}, R"(data/con.txt: "con.txt" is a reserved device name on Windows)"},
        {{"data/Nul.tar.gz"},
         R"(data/Nul.tar.gz: "Nul.tar.gz" is a reserved device name on Windows)"},
        {{"data/aux"}, R"(data/aux: "aux" is a reserved device name on Windows)"},
        {{"data/prn .txt"}, R"(data/prn .txt: "prn .txt" is a reserved device name on Windows)"},
        {{"System/COM1"}, R"(System/COM1: "COM1" is a reserved device name on Windows)"},
        {{"lpt9/x.txt"}, R"(lpt9/x.txt: "lpt9" is a reserved device name on Windows)"},
        {{"data/COM\u00B9.txt"},
         "data/COM\u00B9.txt: \"COM\u00B9.txt\" is a reserved device name on Windows"},
        // En Linux "\" es parte del nombre; en Windows separa.
        {{"data\\..\\..\\x.txt"}, R"(data\..\..\x.txt: the launcher refuses a ".." segment)"},
        {{"\\x.txt"}, R"(\x.txt: the launcher refuses a path that starts with "/" or "\")"},
        {{"data/" + largo + ".bin"},
         "data/" + largo +
             R"(.bin: with the ending of its download (".0a1b2c3d.part") the name takes 260 )"
             "UTF-16 units; Windows allows 255"},
        {{"data/Readme.txt", "data/readme.txt"},
         "data/readme.txt: Windows takes it for the same file as data/Readme.txt" + mayusculas},
        {{"data/\u00D1and\u00FA.txt", "data/\u00F1and\u00FA.txt"},
         "data/\u00F1and\u00FA.txt: Windows takes it for the same file as "
         "data/\u00D1and\u00FA.txt" +
             mayusculas},
        {{"data/x.txt", "data\\x.txt"},
         "data\\x.txt: Windows takes it for the same file as data/x.txt"},
        {{"Data", "data/x.txt"},
         "data/x.txt: Windows takes the file Data for its folder" + mayusculas},
        {{"DATA/x.txt", "data"},
         "data: Windows takes it for the folder that holds DATA/x.txt" + mayusculas},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.linea);
        CarpetaTemporal origen;
        origen.escribir("System/a.ini", "a");
        for (const auto& archivo : caso.archivos) origen.escribir(archivo, "x");
        auto salida = publicar_negado(origen.ruta());
        EXPECT_EQ(salida.codigo, 1);
        EXPECT_EQ(salida.errores, cabecera_una + "  " + caso.linea + "\n");
    }
}

TEST(PublicarRechazos, names_the_first_ten_and_counts_the_rest_also_when_nothing_else_is_left) {
    CarpetaTemporal origen;
    std::string esperado = "cannot publish 13 paths that players' launchers cannot install:\n";
    for (int i = 10; i < 23; ++i) {
        auto path = "data/" + std::to_string(i) + ":x";
        origen.escribir(path, "x");
        if (i < 20) esperado += "  " + path + ": \":\" is not allowed in a file name on Windows\n";
    }
    esperado += "  and 3 more\n";
    auto salida = publicar_negado(origen.ruta());
    EXPECT_EQ(salida.codigo, 1);
    EXPECT_EQ(salida.errores, esperado);
}

// Lo que se parece a un nombre negado sin serlo sale: la regla no niega de más.
TEST(PublicarRechazos, names_windows_holds_are_published) {
    CarpetaTemporal origen, destino;
    std::vector<std::string> nombres = {
        "data/" + std::string(237, 'n') + ".bin",  // con ".0a1b2c3d.part", justo 255
        "data/console.txt",
        "data/com10.txt",
        "data/lpt.txt",
        "data/x.con",
        "data/.oculto",
        "data/a b.c d.txt",
        "Data/Readme.txt",
        "data/readme.txt.bak",
        "data/\u00F1and\u00FA.txt",
        "data/\xF0\x9F\x8E\xAE.ini"};
    for (const auto& nombre : nombres) origen.escribir(nombre, "x");
    auto salida = ejecutar("publish " + citar(origen.ruta()) + " " + citar(destino.ruta()));
    ASSERT_EQ(salida.codigo, 0) << salida.errores;
    for (const auto& nombre : nombres) EXPECT_EQ(destino.leer("files/" + nombre), "x") << nombre;
}

const std::string cuerpo_clave =
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgya+p2EW6dRZrXCFX\n"
    "Z7HWk05Qw9s26JsSe4piKxIPZyGhRANCAARg/tS6JVqdMclh63TGNW1owEm4kjth\n"
    "+mzmaWIuYPKftnkD/hAIuLyZpBrp6VYovGTy8bIMLX6fUXejwpTURiKZ\n";
const std::string clave_ajena =
    "-----BEGIN PRIVATE KEY-----\n" + cuerpo_clave + "-----END PRIVATE KEY-----\n";

std::string leer_todo(const fs::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), {}};
}

TEST(PublicarClaves, a_file_with_a_private_key_is_published_only_when_named_with_allow_key_in) {
    CarpetaTemporal origen, trabajo;
    origen.escribir("System/a.ini", "a");
    // Datos reales: un tar de bibliotecas de TLS lleva las claves de sus autopruebas.
    std::string tar = "data/claves.tar";
    std::string libs;
    for (const char* lib :
         {"/usr/lib/x86_64-linux-gnu/libgnutls.so.30", "/usr/lib/x86_64-linux-gnu/libssh2.so.1"})
        if (fs::exists(lib)) libs += std::string(" ") + lib;
    if (libs.empty())
        origen.escribir(tar, std::string(5000, '\0') + "\n" + clave_ajena);
    else
        ASSERT_EQ(
            prueba::ejecutar_orden("tar chf " + citar(origen.escribir(tar, "")) + libs).codigo, 0);
    auto contenido = origen.leer(tar);

    auto negado = publicar_negado(origen.ruta());
    EXPECT_EQ(negado.codigo, 1);
    EXPECT_EQ(
        negado.errores,
        "data/claves.tar holds a private key (PEM): remove it from the client folder, or look "
        "at it and publish it anyway with --allow-key-in data/claves.tar\n");

    auto errata = publicar_negado(origen.ruta(), " --allow-key-in data/claves");
    EXPECT_EQ(errata.codigo, 1);
    EXPECT_TRUE(errata.errores.starts_with("--allow-key-in data/claves: not a file this publish"))
        << errata.errores;

    auto destino = trabajo.ruta() / "arbol";
    auto salida = ejecutar("publish --allow-key-in " + tar + " " + citar(origen.ruta()) + " " +
                           citar(destino));
    ASSERT_EQ(salida.codigo, 0) << salida.errores;
    EXPECT_EQ(leer_todo(destino / "files" / tar), contenido);
}

TEST(PublicarClaves, the_signing_key_in_any_form_is_never_published_even_when_allowed) {
    CarpetaTemporal trabajo;
    auto ruta_clave = trabajo.ruta() / "firma.pem";
    ASSERT_EQ(ejecutar("keygen " + citar(ruta_clave)).codigo, 0);
    auto pem_clave = leer_todo(ruta_clave);
    auto clave = leer_clave_privada(pem_clave);
    ASSERT_TRUE(clave.has_value()) << clave.error();
    auto der = bloque_pem(pem_clave, "PRIVATE KEY");
    ASSERT_TRUE(der.has_value());
    std::string escalar(reinterpret_cast<const char*>(clave->d.data()), clave->d.size());
    std::string jwk = base64(clave->d).substr(0, 43);
    std::ranges::replace(jwk, '+', '-');
    std::ranges::replace(jwk, '/', '_');
    std::string con_saltos_json;
    for (char c : pem_clave) con_saltos_json += c == '\n' ? std::string("\\n") : std::string(1, c);
    const std::string nulo(1, '\0');

    struct Forma {
        std::string nombre, contenido;
    } formas[] = {
        {"the key file", pem_clave},
        {"PEM with CRLF after another key",
         clave_ajena + std::regex_replace(pem_clave, std::regex("\n"), "\r\n")},
        {"PEM in a JSON text", R"({"key": ")" + con_saltos_json + R"("})"},
        {"PEM inside a program",
         "\x7f"
         "ELF\x02\x01\x01" +
             nulo + "\n" + pem_clave},
        {"DER", *der},
        {"raw scalar between two chunks of a program",
         "\x7f"
         "ELF" +
             std::string((1u << 20) - 10, '\0') + escalar + nulo},
        {"hex", "d = " + hexadecimal(clave->d) + "\n"},
        {"JWK", R"({"kty":"EC","crv":"P-256","d":")" + jwk + R"("})"},
    };
    for (const auto& forma : formas) {
        SCOPED_TRACE(forma.nombre);
        CarpetaTemporal origen;
        origen.escribir("System/a.ini", "a");
        origen.escribir("data/k", forma.contenido);
        auto salida = publicar_negado(origen.ruta(),
                                      " --sign " + citar(ruta_clave) + " --allow-key-in data/k");
        EXPECT_EQ(salida.codigo, 1);
        EXPECT_EQ(salida.errores,
                  "data/k holds the signing key given to --sign: remove it from the client "
                  "folder\n");
    }

    // Otra clave, permitida, sí sale firmada.
    CarpetaTemporal origen, destino;
    origen.escribir("data/k", clave_ajena);
    auto salida = ejecutar("publish " + citar(origen.ruta()) + " " + citar(destino.ruta()) +
                           " --sign " + citar(ruta_clave) + " --allow-key-in data/k");
    ASSERT_EQ(salida.codigo, 0) << salida.errores;
    EXPECT_EQ(destino.leer("files/data/k"), clave_ajena);
}

}  // namespace
}  // namespace tavoki
