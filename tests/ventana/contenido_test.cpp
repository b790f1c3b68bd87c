// Las respuestas del contenido incrustado y el hash de script que entra en la política.
#include "plataforma/contenido.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <iterator>

namespace tavoki::web {
// Checks the embedded content in two ways. A table of paths goes through responder_contenido with
// a small in-memory configuration, and the embedded script is compared with its source on disk.
// Its stored hash is then compared with one computed here through OpenSSL, so a stale script or a
// stale hash makes the test fail.
extern const std::string_view main_js, hash_main_js;
}

namespace tavoki {
namespace {

TEST(Contenido, serves_each_file_with_its_type_and_answers_404_for_anything_else) {
    ConfiguracionVentana configuracion;
    configuracion.contenido = {{"/index.html", "<p>hola</p>"},
                               {"/styles.css", "p{}"},
                               {"/main.js", "1;"},
                               {"/logo.png", "\x89PNG"}};
    struct Caso {
        std::string ruta;
        int codigo;
        std::string tipo;
        std::string cuerpo;
    };
    // Paths are matched exactly: "/" has no default page, case counts, ".." is not resolved and a
    // missing leading slash is not added.
    const std::vector<Caso> casos = {
        {"/index.html", 200, "text/html; charset=utf-8", "<p>hola</p>"},
        {"/styles.css", 200, "text/css; charset=utf-8", "p{}"},
        {"/main.js", 200, "text/javascript; charset=utf-8", "1;"},
        {"/logo.png", 200, "image/png", "\x89PNG"},
        {"/", 404, "text/plain; charset=utf-8", "Not found"},
        {"", 404, "text/plain; charset=utf-8", "Not found"},
        {"/Index.html", 404, "text/plain; charset=utf-8", "Not found"},
        {"/../index.html", 404, "text/plain; charset=utf-8", "Not found"},
        {"index.html", 404, "text/plain; charset=utf-8", "Not found"},
    };
    for (const auto& caso : casos) {
        auto respuesta = responder_contenido(configuracion, caso.ruta);
        EXPECT_EQ(respuesta.codigo, caso.codigo) << caso.ruta;
        EXPECT_EQ(respuesta.tipo, caso.tipo) << caso.ruta;
        EXPECT_EQ(respuesta.cuerpo, caso.cuerpo) << caso.ruta;
    }
}

std::string sha256_base64(std::string_view datos) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    EVP_Digest(datos.data(), datos.size(), digest, &largo, EVP_sha256(), nullptr);
    // Base64 takes 4 characters for every 3 bytes begun, and EVP_EncodeBlock also writes a final
    // null. For 32 bytes: 4 * 11 + 1 = 45.
    std::string base64(4 * ((largo + 2) / 3) + 1, '\0');
    int escritos = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest,
                                   static_cast<int>(largo));
    // The returned count leaves out the null, so 45 shrinks to 44; with the null kept, the
    // comparison would fail.
    base64.resize(static_cast<size_t>(escritos));
    return base64;
}

TEST(Contenido, the_script_hash_is_the_base64_sha256_of_the_embedded_main_js) {
    std::ifstream archivo(TAVOKI_FUENTES "/web/main.js", std::ios::binary);
    std::string en_disco{std::istreambuf_iterator<char>(archivo), {}};
    // Stops here on a difference, since the hash below is computed from the embedded copy and not
    // from the disk.
    ASSERT_EQ(web::main_js, en_disco);
    EXPECT_EQ(web::hash_main_js, "sha256-" + sha256_base64(web::main_js));
}

}  // namespace
}  // namespace tavoki
