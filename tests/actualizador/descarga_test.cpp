/*
 * Exercises the download of a single manifest entry, from the request to the file in its final
 * place, against a scripted HTTPS server and a real folder. The data first goes to a temporary
 * file beside the target, named after the target and the expected digest; it takes the target's
 * place only when its digest matches. The tests follow what happens to that temporary file when a
 * transfer is cut, refused, corrupt or blocked, because the next attempt starts from it. They read
 * the outcome from three places: the returned message, the files left behind and the requests the
 * server recorded.
 */
#include "actualizador/descarga.hpp"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "actualizador/ruta_temporal.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/servidor_prueba.hpp"

namespace tavoki {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using prueba::PeticionRecibida;
using prueba::RespuestaGuionada;
using prueba::ServidorPrueba;
using prueba::sha256_hex;

// Bytes que cambian con la posición: un trozo fuera de su sitio cambia el digest.
std::string contenido(std::size_t n, char semilla = 'a') {
    // With seed 'a', position 1 gives 'h' (7 letters on). Position 251 gives (1757 + 1) % 26 = 16,
    // a 'q'; the i / 251 term keeps the pattern from repeating every 26 bytes. Seed 'b' moves each
    // letter by one, so two texts of the same length differ in every byte.
    std::string texto(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        texto[i] = static_cast<char>(semilla + static_cast<char>((i * 7 + i / 251) % 26));
    return texto;
}

ArchivoRemoto entrada(std::string path, const std::string& datos) {
    return ArchivoRemoto{std::move(path), sha256_hex(datos), datos.size()};
}

// Nothing returned means that the request had no Range header, which is how the tests recognise a
// download from the beginning. Header names are looked up in lower case.
std::optional<std::string> rango(const PeticionRecibida& peticion) {
    auto it = peticion.cabeceras.find("range");
    if (it == peticion.cabeceras.end()) return std::nullopt;
    return it->second;
}

// The overload with an error code does not throw, so a path that cannot be examined counts as
// absent.
bool existe(const fs::path& ruta) {
    std::error_code error;
    return fs::exists(ruta, error);
}

// Each test gets its own server, folder, client and settings. A test may change ajustes before
// calling descargar; the number of attempts is left at its default, which the tests below show to
// be ten.
class Descarga : public ::testing::Test {
  protected:
    void SetUp() override {
        AjustesHttp http;
        http.base = servidor.base();
        http.raices_pem = servidor.raiz_pem();
        http.espera_conexion = std::chrono::milliseconds(3000);
        http.espera_lectura = std::chrono::milliseconds(3000);
        auto creado = crear_cliente(http);
        ASSERT_TRUE(creado.has_value()) << creado.error();
        cliente = *creado;
        // One millisecond, because several tests go through ten failed attempts.
        ajustes.espera_unidad = std::chrono::milliseconds(1);
    }

    std::expected<void, std::string> descargar(const ArchivoRemoto& archivo) {
        return descargar_archivo(*cliente, carpeta.texto(), archivo, ajustes);
    }

    // The name depends on the digest as well as on the path, so the same path with another
    // published version has another temporary file.
    fs::path temporal_de(const ArchivoRemoto& archivo) const {
        return ruta_temporal(carpeta.ruta() / fs::path(archivo.path), archivo.sha256);
    }

    // The folder helper takes names relative to its root, hence the conversion from a full path.
    std::string leer(const fs::path& ruta) const {
        return carpeta.leer(fs::relative(ruta, carpeta.ruta()).string());
    }

    ServidorPrueba servidor;
    CarpetaTemporal carpeta;
    std::shared_ptr<ClienteHttp> cliente;
    AjustesDescarga ajustes;
};

TEST_F(Descarga, a_missing_file_is_fetched_without_range_and_installed_under_its_path) {
    auto datos = contenido(5000);
    auto archivo = entrada("data/sub/pack.dat", datos);
    servidor.servir({{"/patch/files/data/sub/pack.dat", datos}});

    auto hecho = descargar(archivo);

    ASSERT_TRUE(hecho.has_value()) << hecho.error();
    // Neither data nor data/sub existed beforehand, so the download also had to create the folders
    // in between.
    EXPECT_EQ(carpeta.leer("data/sub/pack.dat"), datos);
    EXPECT_FALSE(existe(temporal_de(archivo)));
    auto peticiones = servidor.peticiones();
    ASSERT_EQ(peticiones.size(), 1u);
    EXPECT_EQ(peticiones[0].metodo, "GET");
    EXPECT_FALSE(rango(peticiones[0]).has_value());
}

TEST_F(Descarga, resumes_replaces_or_skips_the_request_according_to_the_temporary_file) {
    const auto datos = contenido(3000);
    struct Caso {
        const char* nombre;
        std::string temporal;  // lo que el temporal guarda antes de la llamada
        std::function<RespuestaGuionada(const PeticionRecibida&)> responder;
        std::optional<std::string> rango_pedido;  // nullopt: sin Range; vacío: sin petición
        std::size_t peticiones;
    };
    // Answers with the whole file and no status of its own, even when a range was asked for.
    auto completo = [&](const PeticionRecibida&) { return RespuestaGuionada{.cuerpo = datos}; };
    // A true continuation: the 206 carries only the bytes from 1000 on, so the result is right
    // only if they are added after the ones already there.
    auto resto = [&](const PeticionRecibida& p) {
        EXPECT_EQ(rango(p), "bytes=1000-");
        return RespuestaGuionada{.codigo = 206, .cuerpo = datos.substr(1000)};
    };
    const Caso casos[] = {
        {"a 206 answer is appended after the first 1000 bytes", datos.substr(0, 1000), resto,
         "bytes=1000-", 1},
        // El temporal guarda basura: si el 200 se añadiera, el digest fallaría diez veces.
        {"a 200 answer replaces what the temporary file held", std::string(1000, 'z'), completo,
         "bytes=1000-", 1},
        {"a temporary file longer than the entry is deleted and fetched whole", datos + "sobra",
         completo, std::nullopt, 1},
        {"a complete and correct temporary file is installed without a request", datos, completo,
         std::nullopt, 0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Folder and server are new for each case, so files and request counts from one do not
        // reach the next. Only the download settings come from the fixture.
        CarpetaTemporal otra;
        ServidorPrueba servidor_caso;
        AjustesHttp http{servidor_caso.base(), servidor_caso.raiz_pem(),
                         std::chrono::milliseconds(3000), std::chrono::milliseconds(3000)};
        auto cliente_caso = crear_cliente(http);
        ASSERT_TRUE(cliente_caso.has_value());
        servidor_caso.guion(caso.responder);
        auto archivo = entrada("pack.dat", datos);
        // The file has to carry exactly the name the download will look for, or the case would
        // test a plain download from the beginning.
        auto temporal = ruta_temporal(otra.ruta() / "pack.dat", archivo.sha256);
        otra.escribir(temporal.filename().string(), caso.temporal);

        auto hecho = descargar_archivo(**cliente_caso, otra.texto(), archivo, ajustes);

        ASSERT_TRUE(hecho.has_value()) << hecho.error();
        EXPECT_EQ(otra.leer("pack.dat"), datos);
        EXPECT_FALSE(existe(temporal));
        auto peticiones = servidor_caso.peticiones();
        ASSERT_EQ(peticiones.size(), caso.peticiones);
        // With no request there is no first element to look at, so the range is checked only when
        // one was expected.
        if (caso.peticiones > 0) {
            EXPECT_EQ(rango(peticiones[0]), caso.rango_pedido);
        }
    }
}

TEST_F(Descarga, temporaries_of_older_digests_go_when_the_path_starts_and_the_current_one_resumes) {
    const auto datos = contenido(3000);
    auto archivo = entrada("data/pack.dat", datos);
    auto temporal = temporal_de(archivo);
    // The first 1000 of 3000 bytes, under the digest now published: this one must survive the
    // clearing of the old ones.
    carpeta.escribir("data/" + temporal.filename().string(), datos.substr(0, 1000));
    // De versiones anteriores de data/pack.dat: el parche pasó de largo.
    const std::vector<std::string> viejos = {"data/pack.dat.0a1b2c3d.part",
                                             "data/pack.dat.ffffffff.part"};
    // Lo demás de la carpeta no es suyo: otro destino, otro nombre, otra forma.
    const std::vector<std::string> ajenos = {"data/pack.bin.0a1b2c3d.part", "data/pack.dat.bak",
                                             "data/pack.dat.0a1b2c3.part",
                                             "data/pack.dat.0A1B2C3D.part", "data/pack.dat"};
    // Only the target's name followed by eight lower-case hexadecimal digits and .part is cleared.
    // Among those that stay, one belongs to pack.bin, one has seven digits and one has capitals.
    for (const auto& nombre : viejos) carpeta.escribir(nombre, "vieja version a medias");
    for (const auto& nombre : ajenos) carpeta.escribir(nombre, "no es de esta descarga");
    // Asking from 1000 shows that the current temporary file was still there after the others were
    // removed.
    servidor.guion([&](const PeticionRecibida& p) {
        EXPECT_EQ(rango(p), "bytes=1000-");
        return RespuestaGuionada{.codigo = 206, .cuerpo = datos.substr(1000)};
    });

    auto hecho = descargar(archivo);

    ASSERT_TRUE(hecho.has_value()) << hecho.error();
    EXPECT_EQ(carpeta.leer("data/pack.dat"), datos);
    EXPECT_EQ(servidor.peticiones().size(), 1u);
    for (const auto& nombre : viejos) EXPECT_FALSE(existe(carpeta.ruta() / nombre)) << nombre;
    for (const auto& nombre : ajenos) {
        // This is the target itself, which the download has just replaced; its content was checked
        // above.
        if (nombre == "data/pack.dat") continue;
        EXPECT_EQ(carpeta.leer(nombre), "no es de esta descarga") << nombre;
    }
}

TEST_F(Descarga, a_body_cut_off_is_resumed_from_the_bytes_already_written) {
    auto datos = contenido(8000);
    auto archivo = entrada("pack.dat", datos);
    std::atomic<int> vez{0};
    servidor.guion([&](const PeticionRecibida& p) {
        // The first answer breaks off after 2500 of 8000 bytes. Those bytes must remain on disk,
        // since the second request is built from them.
        if (vez++ == 0) return RespuestaGuionada{.cuerpo = datos, .cortar_tras = 2500};
        RespuestaGuionada r{.codigo = 206};
        // The rest is sent only for the exact range. With another one the body stays empty and the
        // file could not be completed from this answer.
        if (rango(p) == "bytes=2500-") r.cuerpo = datos.substr(2500);
        return r;
    });

    auto hecho = descargar(archivo);

    ASSERT_TRUE(hecho.has_value()) << hecho.error();
    EXPECT_EQ(carpeta.leer("pack.dat"), datos);
    auto peticiones = servidor.peticiones();
    ASSERT_EQ(peticiones.size(), 2u);
    EXPECT_FALSE(rango(peticiones[0]).has_value());
    EXPECT_EQ(rango(peticiones[1]), "bytes=2500-");
}

TEST_F(Descarga, a_ranged_request_answered_416_fails_every_attempt_and_leaves_the_temporary_file) {
    auto datos = contenido(3000);
    auto archivo = entrada("pack.dat", datos);
    auto temporal = temporal_de(archivo);
    carpeta.escribir(temporal.filename().string(), datos.substr(0, 1000));
    servidor.guion([](const PeticionRecibida&) { return RespuestaGuionada{.codigo = 416}; });

    auto hecho = descargar(archivo);

    ASSERT_FALSE(hecho.has_value());
    // The error that comes back after the attempts run out is the plain status text.
    EXPECT_EQ(hecho.error(), "the server replied 416 Range Not Satisfiable");
    // A refused range does not touch what had been written: the 1000 bytes stay, and so all ten
    // requests ask for the same range.
    EXPECT_EQ(leer(temporal), datos.substr(0, 1000));
    EXPECT_FALSE(existe(carpeta.ruta() / "pack.dat"));
    auto peticiones = servidor.peticiones();
    ASSERT_EQ(peticiones.size(), 10u);
    for (const auto& p : peticiones) EXPECT_EQ(rango(p), "bytes=1000-");
}

TEST_F(Descarga, a_404_is_tried_ten_times_and_ends_with_its_status_text) {
    auto archivo = entrada("data/pack.dat", contenido(100));

    // No route was set up, so the server answers 404. Even that status is tried again until the
    // attempts run out.
    auto hecho = descargar(archivo);

    ASSERT_FALSE(hecho.has_value());
    EXPECT_EQ(hecho.error(), "the server replied 404 Not Found");
    EXPECT_EQ(servidor.peticiones().size(), 10u);
    // An error answer leaves no temporary file behind, not even an empty one.
    EXPECT_FALSE(existe(temporal_de(archivo)));
    EXPECT_FALSE(existe(carpeta.ruta() / "data/pack.dat"));
}

TEST_F(Descarga, the_attempts_are_set_by_the_settings) {
    ajustes.intentos = 3;
    auto hecho = descargar(entrada("pack.dat", contenido(100)));

    ASSERT_FALSE(hecho.has_value());
    EXPECT_EQ(servidor.peticiones().size(), 3u);
}

TEST_F(Descarga, corrupt_data_is_deleted_after_each_attempt_and_reported_as_a_mismatch) {
    auto datos = contenido(4000);
    // Same length as the good data, so the size cannot give it away and only the digest can.
    auto corrupto = contenido(4000, 'b');
    auto archivo = entrada("data/pack.dat", datos);
    carpeta.escribir("data/pack.dat", "version anterior");
    servidor.servir({{"/patch/files/data/pack.dat", corrupto}});

    auto hecho = descargar(archivo);

    ASSERT_FALSE(hecho.has_value());
    // The message shows the first 12 characters of each digest, the expected one first.
    EXPECT_EQ(hecho.error(), "checksum mismatch (expected " + archivo.sha256.substr(0, 12) +
                                 ", got " + sha256_hex(corrupto).substr(0, 12) + ")");
    auto peticiones = servidor.peticiones();
    ASSERT_EQ(peticiones.size(), 10u);
    // Cada intento empieza desde cero: el temporal corrupto no se reanuda.
    for (const auto& p : peticiones) EXPECT_FALSE(rango(p).has_value());
    EXPECT_FALSE(existe(temporal_de(archivo)));
    // The older version is still whole after ten failures, because the target is not touched until
    // the new data has been verified.
    EXPECT_EQ(carpeta.leer("data/pack.dat"), "version anterior");
}

TEST_F(Descarga, any_message_that_says_in_use_ends_the_call_after_one_attempt) {
    // El digest esperado entra en el mensaje de discrepancia: así el texto contiene "in use".
    auto datos = contenido(100);
    // The first 12 characters of this digest are "0123 in use ", with the blank at the end, and
    // they go into the mismatch message. The size is right, so the digest is the only thing that
    // fails.
    ArchivoRemoto archivo{"pack.dat", "0123 in use 4567", datos.size()};
    servidor.servir({{"/patch/files/pack.dat", datos}});

    auto hecho = descargar(archivo);

    ASSERT_FALSE(hecho.has_value());
    EXPECT_EQ(hecho.error(), "checksum mismatch (expected 0123 in use , got " +
                                 sha256_hex(datos).substr(0, 12) + ")");
    // One request and not ten: the decision to stop looks at the text of the message, not at where
    // the error came from.
    EXPECT_EQ(servidor.peticiones().size(), 1u);
}

// Como root el sistema no niega renombrados por permisos. Un hilo con el usuario de
// archivos de "nobody" sí los sufre: en una carpeta con el bit pegajoso no puede
// sustituir un destino ajeno (EPERM), lo mismo que un archivo abierto por el juego.
TEST_F(Descarga,
       a_target_that_cannot_be_replaced_is_in_use_after_one_attempt_and_the_verified_file_waits) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to lend the download another user";
    auto datos = contenido(6000);
    auto archivo = entrada("bloqueada/pack.dat", datos);
    carpeta.escribir("bloqueada/pack.dat", "version anterior");
    // The other user must be able to pass through the outer folder to reach the inner one.
    ASSERT_EQ(chmod(carpeta.ruta().c_str(), 0755), 0);
    // With 01777 anybody may create files here, so the temporary file can be written, but only the
    // owner of a file or of the folder may replace it. The old pack.dat belongs to root.
    ASSERT_EQ(chmod((carpeta.ruta() / "bloqueada").c_str(), 01777), 0);
    servidor.servir({{"/patch/files/bloqueada/pack.dat", datos}});

    std::expected<void, std::string> hecho;
    // On Linux these ids belong to the thread and affect only its access to files. Doing it in a
    // separate thread leaves the main one as root for the checks and for the second download.
    std::thread ajeno([&] {
        syscall(SYS_setfsgid, 65534);
        syscall(SYS_setfsuid, 65534);
        hecho = descargar(archivo);
    });
    // The result is written by the other thread, so it may be read only after this.
    ajeno.join();

    ASSERT_FALSE(hecho.has_value());
    EXPECT_EQ(hecho.error(), "file in use (close the game first)");
    EXPECT_EQ(servidor.peticiones().size(), 1u);
    EXPECT_EQ(carpeta.leer("bloqueada/pack.dat"), "version anterior");
    // The temporary file holds the whole, verified content. It is kept so that the next call has
    // nothing to fetch.
    EXPECT_EQ(leer(temporal_de(archivo)), datos);

    // Con el juego cerrado, la siguiente vez se coloca sin volver a descargar.
    auto despues = descargar(archivo);
    ASSERT_TRUE(despues.has_value()) << despues.error();
    EXPECT_EQ(carpeta.leer("bloqueada/pack.dat"), datos);
    // Still the single request from the first call: the second one found the complete temporary
    // file and only had to move it into place.
    EXPECT_EQ(servidor.peticiones().size(), 1u);
    EXPECT_FALSE(existe(temporal_de(archivo)));
}

TEST_F(Descarga, a_path_that_leaves_the_folder_is_refused_without_a_request) {
    // Climbing out directly, climbing out from inside, an absolute path, a drive letter and an
    // empty path. The drive letter is refused on this system too, where it would be an ordinary
    // name.
    for (const char* path :
         {"../outside.txt", "data/../../outside.txt", "/etc/passwd", "C:/Windows/win.ini", ""}) {
        SCOPED_TRACE(path);
        auto hecho = descargar(ArchivoRemoto{path, sha256_hex("x"), 1});
        ASSERT_FALSE(hecho.has_value());
        // The message must quote the path. For the empty path this holds with any text, since an
        // empty string is found everywhere.
        EXPECT_NE(hecho.error().find(path), std::string::npos) << hecho.error();
    }
    EXPECT_TRUE(servidor.peticiones().empty());
    EXPECT_FALSE(existe(carpeta.ruta().parent_path() / "outside.txt"));
}

TEST_F(Descarga, a_parent_that_cannot_be_created_ends_at_once_with_the_system_text) {
    // With a file called data, the folder data cannot be created, and the download needs it before
    // it can write anything.
    carpeta.escribir("data", "un archivo donde debería haber una carpeta");

    auto hecho = descargar(entrada("data/pack.dat", contenido(10)));

    ASSERT_FALSE(hecho.has_value());
    EXPECT_NE(hecho.error().find("(os error "), std::string::npos) << hecho.error();
    // The failure comes before the network is used, so there is nothing to try again.
    EXPECT_TRUE(servidor.peticiones().empty());
}

TEST_F(Descarga, an_empty_entry_is_installed_without_a_request) {
    // Old content under the same name, to show that an empty entry really replaces it and is not
    // passed over.
    carpeta.escribir("data/vacio.txt", "contenido viejo");
    auto archivo = entrada("data/vacio.txt", "");

    auto hecho = descargar(archivo);

    ASSERT_TRUE(hecho.has_value()) << hecho.error();
    EXPECT_TRUE(existe(carpeta.ruta() / "data/vacio.txt"));
    EXPECT_EQ(fs::file_size(carpeta.ruta() / "data/vacio.txt"), 0u);
    EXPECT_FALSE(existe(temporal_de(archivo)));
    // With size 0 there is no byte to ask for, so the file is put in place without the server.
    EXPECT_TRUE(servidor.peticiones().empty());
}

TEST_F(Descarga, a_short_or_non_ascii_digest_fails_as_a_mismatch_without_overrunning_it) {
    auto datos = contenido(50);
    servidor.servir({{"/patch/files/pack.dat", datos}});
    ajustes.intentos = 2;
    // What the server sends is sound; only the expected digests are odd, so this half of the
    // message is the same in the three cases.
    const std::string got = sha256_hex(datos).substr(0, 12);
    struct Caso {
        std::string sha256;
        std::string esperado;
    };
    const Caso casos[] = {
        {"", "checksum mismatch (expected , got " + got + ")"},
        {"abc", "checksum mismatch (expected abc, got " + got + ")"},
        {"ééééééééééééééé", "checksum mismatch (expected éééééééééééé, got " + got + ")"},
    };
    // The cut to 12 must stop at the end of a shorter digest, and it counts characters, not bytes:
    // twelve "é" take 24 bytes in UTF-8 and none is split.
    for (const auto& caso : casos) {
        ArchivoRemoto archivo{"pack.dat", caso.sha256, datos.size()};
        auto hecho = descargar(archivo);
        ASSERT_FALSE(hecho.has_value());
        EXPECT_EQ(hecho.error(), caso.esperado);
        // The temporary file is named with the same odd digest, and it must still be found and
        // deleted after the mismatch.
        EXPECT_FALSE(existe(temporal_de(archivo)));
    }
    EXPECT_FALSE(existe(carpeta.ruta() / "pack.dat"));
}

TEST_F(Descarga, a_path_with_blanks_number_signs_and_accents_is_encoded_in_the_url_only) {
    auto datos = contenido(700);
    auto archivo = entrada("data/sprite/a b#é.spr", datos);
    // The blank becomes %20, # becomes %23, and é its two UTF-8 bytes, %C3%A9, while the slashes
    // stay as they are. A bare # would start the fragment of the URL and the server would not see
    // the rest of the name.
    servidor.servir({{"/patch/files/data/sprite/a%20b%23%C3%A9.spr", datos}});

    auto hecho = descargar(archivo);

    ASSERT_TRUE(hecho.has_value()) << hecho.error();
    // On disk the name keeps its original characters; the encoding exists only in the request.
    EXPECT_EQ(carpeta.leer("data/sprite/a b#é.spr"), datos);
    auto peticiones = servidor.peticiones();
    ASSERT_EQ(peticiones.size(), 1u);
    EXPECT_EQ(peticiones[0].ruta, "/patch/files/data/sprite/a%20b%23%C3%A9.spr");
}

}  // namespace
}  // namespace tavoki
