/*
 * Runs the launcher's HTTP client against test servers started inside the test process and checks
 * both what the server received and what the caller got back. A test scripts its ServidorPrueba
 * first, with fixed path and body pairs or with a function that answers each request, then builds
 * a client from that server's base and root, and asks for the manifest or for a file. File bodies
 * pass through a Receptor, usually the one Registro supplies, so the returned status can be
 * compared with what was seen along the way. Failures are compared by their text, which for
 * sending and redirect errors carries the URL. The last tests cover URL building and the refusal
 * of unusable bases.
 */
#include "actualizador/cliente_http.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "apoyo/servidor_prueba.hpp"

namespace tavoki {
namespace {

using namespace std::chrono_literals;
using prueba::OpcionesServidor;
using prueba::PeticionRecibida;
using prueba::RespuestaGuionada;
using prueba::ServidorPrueba;

// Plazos cortos: el silencio se detecta en segundos, no en un minuto.
AjustesHttp ajustes_de(const ServidorPrueba& servidor) {
    // The client has to be given this server's root to accept its certificate. The read wait of 1
    // s bounds the tests with a silent server; a test whose server pauses longer than that on
    // purpose must raise it.
    return {.base = servidor.base(),
            .raices_pem = servidor.raiz_pem(),
            .espera_conexion = 5s,
            .espera_lectura = 1s};
}

std::shared_ptr<ClienteHttp> cliente_de(const ServidorPrueba& servidor) {
    // ASSERT_TRUE cannot be used here, since it returns without a value and this function must
    // return one. EXPECT_TRUE records the failure and a null pointer is handed back.
    auto cliente = crear_cliente(ajustes_de(servidor));
    EXPECT_TRUE(cliente.has_value());
    return cliente.value_or(nullptr);
}

// Lo que un receptor vio: cuántas veces empezó, con qué código, y el cuerpo en orden.
struct Registro {
    // A count and not a flag, so that a start reported twice shows up as 2.
    int inicios = 0;
    long codigo = 0;
    // Stays true once set, so a start that comes after the first chunk does not hide the wrong
    // order.
    bool datos_antes_de_empezar = false;
    std::string cuerpo;

    // Both lambdas hold `this`, so the Registro must stay alive, at the same address, until the
    // request ends. Returning nullopt lets the transfer go on; returning a text stops it.
    Receptor receptor() {
        return {.al_empezar = [this](long c) -> std::optional<std::string> {
                    ++inicios;
                    codigo = c;
                    return std::nullopt;
                },
                .al_recibir = [this](std::string_view trozo) -> std::optional<std::string> {
                    if (inicios == 0) datos_antes_de_empezar = true;
                    // The chunk is only a view, so its bytes are copied here to be compared after
                    // the request has finished.
                    cuerpo.append(trozo);
                    return std::nullopt;
                }};
    }
};

// The offset decides the range header: 0 sends none and gets 200 with all ten bytes, while 4 sends
// "bytes=4-" and gets 206 with the last six, "456789".
TEST(ClienteHttp, sends_the_agent_accept_and_cache_headers_that_each_request_needs) {
    ServidorPrueba servidor;
    servidor.servir({{"/patch/manifest.json", "{}"}, {"/patch/files/data/a.bin", "0123456789"}});
    auto cliente = cliente_de(servidor);

    // The order of these three requests matters: the checks below find them by position, 0 for the
    // manifest, 1 for the whole file and 2 for the rest of it.
    ASSERT_TRUE(pedir_manifiesto(*cliente).has_value());
    Registro entero, resto;
    ASSERT_EQ(pedir_archivo(*cliente, "data/a.bin", 0, entero.receptor()), 200);
    ASSERT_EQ(pedir_archivo(*cliente, "data/a.bin", 4, resto.receptor()), 206);
    EXPECT_EQ(entero.cuerpo, "0123456789");
    EXPECT_EQ(resto.cuerpo, "456789");

    auto peticiones = servidor.peticiones();
    // Must stop the test on a mismatch, because the lines below index up to peticiones[2].
    ASSERT_EQ(peticiones.size(), 3u);
    for (const auto& p : peticiones) {
        EXPECT_EQ(p.metodo, "GET");
        EXPECT_EQ(p.cabeceras.at("user-agent"), "TavoKI-Launcher/0.1.0");
        EXPECT_EQ(p.cabeceras.at("accept"), "*/*");
        // Without this header the client announces no compressed encodings, so the offsets of a
        // range and the bytes received count the same thing.
        EXPECT_FALSE(p.tiene("accept-encoding"));
        EXPECT_FALSE(p.tiene("cookie"));
    }
    EXPECT_EQ(peticiones[0].ruta, "/patch/manifest.json");
    EXPECT_EQ(peticiones[0].cabeceras.at("cache-control"), "no-cache");
    EXPECT_FALSE(peticiones[0].tiene("range"));
    EXPECT_EQ(peticiones[1].ruta, "/patch/files/data/a.bin");
    EXPECT_FALSE(peticiones[1].tiene("cache-control"));
    EXPECT_FALSE(peticiones[1].tiene("range"));
    EXPECT_FALSE(peticiones[2].tiene("cache-control"));
    EXPECT_EQ(peticiones[2].cabeceras.at("range"), "bytes=4-");
}

// An empty body brings no bytes to hang the start on. A client that reported it together with the
// first chunk would leave vacio.inicios at 0.
TEST(ClienteHttp, reports_the_beginning_once_before_any_data_even_for_an_empty_body) {
    ServidorPrueba servidor;
    // Large enough for the body to come in several chunks, which must still add up to a single
    // start and keep their order.
    std::string grande(300'000, 'x');
    servidor.servir({{"/patch/files/vacio", ""}, {"/patch/files/grande", grande}});
    auto cliente = cliente_de(servidor);

    Registro vacio, lleno;
    EXPECT_EQ(pedir_archivo(*cliente, "vacio", 0, vacio.receptor()), 200);
    EXPECT_EQ(pedir_archivo(*cliente, "grande", 0, lleno.receptor()), 200);
    EXPECT_EQ(vacio.inicios, 1);
    EXPECT_EQ(vacio.codigo, 200);
    EXPECT_EQ(vacio.cuerpo, "");
    EXPECT_EQ(lleno.inicios, 1);
    EXPECT_FALSE(lleno.datos_antes_de_empezar);
    EXPECT_EQ(lleno.cuerpo, grande);
}

// An HTTP error status is a result, not a failure: the request has a value, and the receptor is
// started with 404 and then given the error page. A receptor that stores what it gets must
// therefore look at the code in al_empezar first.
TEST(ClienteHttp, answers_an_error_status_as_a_response_with_its_body) {
    ServidorPrueba servidor;
    servidor.servir({{"/patch/files/corto", "0123456789"}});
    auto cliente = cliente_de(servidor);

    auto manifiesto = pedir_manifiesto(*cliente);
    ASSERT_TRUE(manifiesto.has_value());
    EXPECT_EQ(manifiesto->codigo, 404);
    EXPECT_NE(manifiesto->cuerpo.find("<html>"), std::string::npos);

    Registro archivo;
    EXPECT_EQ(pedir_archivo(*cliente, "a.bin", 0, archivo.receptor()), 404);
    EXPECT_EQ(archivo.codigo, 404);
    EXPECT_NE(archivo.cuerpo.find("<html>"), std::string::npos);

    // The file has ten bytes, so 9 is the last offset that exists. Asking from 10 leaves nothing
    // to send and gets 416, with one start and no data.
    Registro fuera;
    EXPECT_EQ(pedir_archivo(*cliente, "corto", 10, fuera.receptor()), 416);
    EXPECT_EQ(fuera.inicios, 1);
    EXPECT_EQ(fuera.cuerpo, "");
}

// Toda petición a `servidor` recibe un 302 hacia `destino`.
void redirigir_siempre(ServidorPrueba& servidor, std::string destino) {
    // The address is moved into the lambda because the server calls it after this function has
    // returned.
    servidor.guion([destino = std::move(destino)](const PeticionRecibida&) {
        return RespuestaGuionada{.codigo = 302, .cabeceras = {{"Location", destino}}};
    });
}

// The client only knows the root of `origen`, so reaching `destino` also shows that the second
// certificate is checked against that same root.
TEST(ClienteHttp, follows_a_redirect_to_another_https_server) {
    // Created before `origen`, since its base is needed to write the Location.
    ServidorPrueba destino;
    destino.servir({{"/patch/manifest.json", "el manifiesto"}});
    ServidorPrueba origen;
    redirigir_siempre(origen, destino.base() + "/manifest.json");
    auto cliente = cliente_de(origen);

    auto manifiesto = pedir_manifiesto(*cliente);
    ASSERT_TRUE(manifiesto.has_value());
    EXPECT_EQ(manifiesto->codigo, 200);
    EXPECT_EQ(manifiesto->cuerpo, "el manifiesto");
    ASSERT_EQ(destino.peticiones().size(), 1u);
    // The headers of the manifest request have to survive the jump to the other server, not just
    // reach the first one.
    EXPECT_EQ(destino.peticiones()[0].cabeceras.at("cache-control"), "no-cache");
}

// "/patch/manifest.json" lleva a "/r/1", "/r/k" a "/r/k+1", y "/r/{total}" responde.
void redirigir_en_cadena(ServidorPrueba& servidor, int total) {
    servidor.guion([total](const PeticionRecibida& p) {
        // The manifest path counts as step 0, so with total = 10 the client gets ten 301 answers,
        // for steps 0 to 9, and then "fin" at "/r/10". The Location has no host, so the client
        // must resolve it against the URL it has just asked for.
        int paso = p.ruta.starts_with("/r/") ? std::stoi(p.ruta.substr(3)) : 0;
        if (paso == total) return RespuestaGuionada{.cuerpo = "fin"};
        return RespuestaGuionada{.codigo = 301,
                                 .cabeceras = {{"Location", "/r/" + std::to_string(paso + 1)}}};
    });
}

// Fixes the limit from both sides: the tenth redirect is followed and the eleventh is an error,
// not a response with code 301.
TEST(ClienteHttp, follows_ten_redirects_in_a_row_but_not_eleven) {
    ServidorPrueba diez;
    redirigir_en_cadena(diez, 10);
    auto cliente = cliente_de(diez);
    auto respuesta = pedir_manifiesto(*cliente);
    ASSERT_TRUE(respuesta.has_value());
    EXPECT_EQ(respuesta->cuerpo, "fin");

    ServidorPrueba once;
    redirigir_en_cadena(once, 11);
    auto otro = cliente_de(once);
    auto fallo = pedir_manifiesto(*otro);
    ASSERT_FALSE(fallo.has_value());
    EXPECT_EQ(fallo.error().tipo, TipoFalloHttp::redireccion);
    // The eleventh redirect is the answer of "/r/10" and points to "/r/11". The message names the
    // URL that gave the redirect, not the one it led to. It starts from origen() because these
    // paths do not hang from the "/patch" of base().
    EXPECT_EQ(fallo.error().texto, "error following redirect for url (" + once.origen() + "/r/10)");
}

// Each request is sent back to its own path. Since the URL is the same on every hop, the expected
// text holds however many hops the client makes before it gives up.
TEST(ClienteHttp, gives_up_on_a_redirect_loop) {
    ServidorPrueba servidor;
    servidor.guion([&](const PeticionRecibida& p) {
        return RespuestaGuionada{.codigo = 307, .cabeceras = {{"Location", p.ruta}}};
    });
    auto cliente = cliente_de(servidor);

    auto respuesta = pedir_manifiesto(*cliente);
    ASSERT_FALSE(respuesta.has_value());
    EXPECT_EQ(respuesta.error().tipo, TipoFalloHttp::redireccion);
    EXPECT_EQ(respuesta.error().texto,
              "error following redirect for url (" + servidor.base() + "/manifest.json)");
}

// A redirect must not take the client from https to http, even when the target would answer with a
// valid manifest.
TEST(ClienteHttp, refuses_a_redirect_to_plain_http) {
    ServidorPrueba sin_cifrar({.tls = false});
    sin_cifrar.servir({{"/patch/manifest.json", "{}"}});
    ServidorPrueba servidor;
    redirigir_siempre(servidor, sin_cifrar.base() + "/manifest.json");
    auto cliente = cliente_de(servidor);

    auto respuesta = pedir_manifiesto(*cliente);
    ASSERT_FALSE(respuesta.has_value());
    EXPECT_EQ(respuesta.error().tipo, TipoFalloHttp::redireccion);
    EXPECT_EQ(respuesta.error().texto,
              "error following redirect for url (" + servidor.base() + "/manifest.json)");
    // The refusal has to come before anything is sent: an error raised after contacting the plain
    // server would leave a request here.
    EXPECT_TRUE(sin_cifrar.peticiones().empty());
}

// Creating the client works, and the mismatch comes out in the first request. The handshake fails
// before any HTTP is exchanged, hence no start in the receptor and no request in the server.
TEST(ClienteHttp, refuses_a_certificate_from_another_root_and_names_the_url_as_sent) {
    ServidorPrueba ajeno({.raiz_ajena = true});
    ajeno.servir({{"/patch/manifest.json", "{}"}});
    auto cliente = cliente_de(ajeno);

    auto manifiesto = pedir_manifiesto(*cliente);
    ASSERT_FALSE(manifiesto.has_value());
    EXPECT_EQ(manifiesto.error().tipo, TipoFalloHttp::envio);
    EXPECT_EQ(manifiesto.error().texto,
              "error sending request for url (" + ajeno.base() + "/manifest.json)");

    Registro registro;
    // The space shows which form of the URL goes into the message: the encoded one, with
    // "a%20b.txt", and not the path the caller passed.
    auto archivo = pedir_archivo(*cliente, "data/a b.txt", 0, registro.receptor());
    ASSERT_FALSE(archivo.has_value());
    EXPECT_EQ(archivo.error().texto,
              "error sending request for url (" + ajeno.base() + "/files/data/a%20b.txt)");
    EXPECT_EQ(registro.inicios, 0);
    EXPECT_TRUE(ajeno.peticiones().empty());
}

TEST(ClienteHttp, reports_a_server_that_is_down_as_a_sending_error) {
    // Declared outside the block so that the settings outlive the server. When the block ends the
    // server is destroyed, and its address is left with nobody to answer.
    AjustesHttp ajustes;
    {
        ServidorPrueba apagado;
        ajustes = ajustes_de(apagado);
    }
    // Succeeds with the server already down, so the error belongs to the request and not to the
    // creation of the client.
    auto cliente = crear_cliente(ajustes);
    ASSERT_TRUE(cliente.has_value());

    auto respuesta = pedir_manifiesto(**cliente);
    ASSERT_FALSE(respuesta.has_value());
    EXPECT_EQ(respuesta.error().tipo, TipoFalloHttp::envio);
    EXPECT_EQ(respuesta.error().texto,
              "error sending request for url (" + ajustes.base + "/manifest.json)");
}

// The head has arrived by the time the body breaks off, so the error is of type `cuerpo` and its
// text carries no URL.
TEST(ClienteHttp, reports_a_body_that_breaks_off_as_a_decoding_error) {
    ServidorPrueba servidor;
    servidor.guion([](const PeticionRecibida&) {
        // 50,000 bytes are promised and the connection is cut after 20,000.
        return RespuestaGuionada{.cuerpo = std::string(50'000, 'a'), .cortar_tras = 20'000};
    });
    auto cliente = cliente_de(servidor);

    auto manifiesto = pedir_manifiesto(*cliente);
    ASSERT_FALSE(manifiesto.has_value());
    EXPECT_EQ(manifiesto.error().tipo, TipoFalloHttp::cuerpo);
    EXPECT_EQ(manifiesto.error().texto, "error decoding response body");

    Registro registro;
    auto archivo = pedir_archivo(*cliente, "a.bin", 0, registro.receptor());
    ASSERT_FALSE(archivo.has_value());
    EXPECT_EQ(archivo.error().texto, "error decoding response body");
    EXPECT_EQ(registro.inicios, 1);
    // The bytes that came before the cut have already been delivered when the error is returned. A
    // receptor may hold part of a file after a failure, and it is up to the caller to keep or drop
    // it.
    EXPECT_EQ(registro.cuerpo, std::string(20'000, 'a'));
}

// Un silencio más largo que cualquier plazo de la prueba: solo lo acaba el cliente o el
// apagado del servidor.
constexpr auto silencio = std::chrono::milliseconds(1h);

// With no response head the failure still counts as a sending error, with the URL in its text, and
// the receptor is not started.
TEST(ClienteHttp, gives_up_on_a_server_that_never_sends_the_response_head) {
    ServidorPrueba servidor;
    servidor.guion([](const PeticionRecibida&) {
        return RespuestaGuionada{.cuerpo = "tarde", .pausa_antes = silencio};
    });
    auto cliente = cliente_de(servidor);

    Registro registro;
    auto respuesta = pedir_archivo(*cliente, "a.bin", 0, registro.receptor());
    ASSERT_FALSE(respuesta.has_value());
    EXPECT_EQ(respuesta.error().tipo, TipoFalloHttp::envio);
    EXPECT_EQ(respuesta.error().texto,
              "error sending request for url (" + servidor.base() + "/files/a.bin)");
    EXPECT_EQ(registro.inicios, 0);
}

// Here the head and 100 of the 1000 bytes arrive before the silence, so the same kind of wait ends
// as a `cuerpo` error, after the receptor has been given those 100 bytes.
TEST(ClienteHttp, gives_up_on_a_body_that_stops_arriving) {
    ServidorPrueba servidor;
    servidor.guion([](const PeticionRecibida&) {
        return RespuestaGuionada{
            .cuerpo = std::string(1000, 'b'), .cortar_tras = 100, .pausa_en_medio = silencio};
    });
    auto cliente = cliente_de(servidor);

    Registro registro;
    auto respuesta = pedir_archivo(*cliente, "a.bin", 0, registro.receptor());
    ASSERT_FALSE(respuesta.has_value());
    EXPECT_EQ(respuesta.error().tipo, TipoFalloHttp::cuerpo);
    EXPECT_EQ(respuesta.error().texto, "error decoding response body");
    EXPECT_EQ(registro.cuerpo, std::string(100, 'b'));
}

// The counterpart of the two tests above: a slow server is not a dead one.
TEST(ClienteHttp, waits_through_a_pause_shorter_than_the_read_timeout) {
    ServidorPrueba servidor;
    servidor.guion([](const PeticionRecibida&) {
        return RespuestaGuionada{.cuerpo = "antes|despues", .pausa_en_medio = 1500ms};
    });
    auto ajustes = ajustes_de(servidor);
    // The pause lasts 1.5 s, longer than the 1 s from ajustes_de, so the wait is raised to 5 s to
    // leave a clear margin.
    ajustes.espera_lectura = 5s;
    auto cliente = crear_cliente(ajustes);
    ASSERT_TRUE(cliente.has_value());

    Registro registro;
    EXPECT_EQ(pedir_archivo(**cliente, "a.bin", 0, registro.receptor()), 200);
    EXPECT_EQ(registro.cuerpo, "antes|despues");
}

TEST(ClienteHttp, hands_back_the_message_of_a_receptor_that_stops_the_transfer) {
    ServidorPrueba servidor;
    servidor.servir({{"/patch/files/a.bin", std::string(100'000, 'c')}});
    auto cliente = cliente_de(servidor);

    // Shared by both receptors. It must still be 0 after the first request for the final count of
    // 1 to mean one chunk in the second.
    int trozos = 0;
    Receptor corta_al_empezar{
        .al_empezar = [](long) -> std::optional<std::string> { return "not wanted"; },
        .al_recibir = [&](std::string_view) -> std::optional<std::string> {
            ++trozos;
            return std::nullopt;
        }};
    // A text returned from al_empezar ends the request before any data is delivered, and comes
    // back unchanged as the error.
    auto primero = pedir_archivo(*cliente, "a.bin", 0, corta_al_empezar);
    ASSERT_FALSE(primero.has_value());
    EXPECT_EQ(primero.error().tipo, TipoFalloHttp::receptor);
    EXPECT_EQ(primero.error().texto, "not wanted");
    EXPECT_EQ(trozos, 0);

    Receptor corta_al_recibir{
        .al_empezar = [](long) -> std::optional<std::string> { return std::nullopt; },
        .al_recibir = [&](std::string_view) -> std::optional<std::string> {
            ++trozos;
            return "disk full";
        }};
    // Stopping at the first chunk must prevent further calls, even though the body has 100,000
    // bytes.
    auto segundo = pedir_archivo(*cliente, "a.bin", 0, corta_al_recibir);
    ASSERT_FALSE(segundo.has_value());
    EXPECT_EQ(segundo.error().tipo, TipoFalloHttp::receptor);
    EXPECT_EQ(segundo.error().texto, "disk full");
    EXPECT_EQ(trozos, 1);
}

// Files and manifests alternate, so the connection has to be shared between both kinds of request:
// four rounds of two make 8 requests over 1 connection.
TEST(ClienteHttp, reuses_one_connection_for_sequential_requests_of_one_client) {
    ServidorPrueba servidor;
    servidor.servir({{"/patch/manifest.json", "{}"}, {"/patch/files/a", "aaa"}});
    auto cliente = cliente_de(servidor);

    for (int i = 0; i < 4; ++i) {
        Registro registro;
        ASSERT_EQ(pedir_archivo(*cliente, "a", 0, registro.receptor()), 200);
        ASSERT_TRUE(pedir_manifiesto(*cliente).has_value());
    }
    EXPECT_EQ(servidor.peticiones().size(), 8u);
    EXPECT_EQ(servidor.conexiones(), 1);

    // Un cliente nuevo no hereda nada del anterior.
    auto otro = cliente_de(servidor);
    ASSERT_TRUE(pedir_manifiesto(*otro).has_value());
    // The first client is still alive with its connection, and the second one opens its own, so
    // the total goes from 1 to 2.
    EXPECT_EQ(servidor.conexiones(), 2);
}

// The server holds each answer until the three requests have met, which a client that sent them
// one after another could not achieve.
TEST(ClienteHttp, serves_several_threads_at_once_through_one_client) {
    constexpr int hilos = 3;
    ServidorPrueba servidor;
    std::mutex m;
    std::condition_variable todas;
    int llegadas = 0;
    // Ninguna respuesta sale hasta que las tres peticiones están en el servidor a la vez.
    servidor.guion([&](const PeticionRecibida& p) {
        std::unique_lock bloqueo(m);
        ++llegadas;
        todas.notify_all();
        // The wait releases the mutex, which lets the other requests in to add themselves to
        // `llegadas`. The 20 s limit keeps the server from waiting forever if one of them does not
        // arrive.
        todas.wait_for(bloqueo, 20s, [&] { return llegadas >= hilos; });
        // Answering with the path lets each thread prove that it got its own response and not that
        // of another.
        return RespuestaGuionada{.cuerpo = p.ruta};
    });
    auto cliente = cliente_de(servidor);

    // Sized before the threads start, and each thread writes only to its own element, so no lock
    // is needed. A failed request leaves its element empty, and the comparison after the joins
    // reports it.
    std::vector<std::string> cuerpos(hilos);
    std::vector<std::thread> trabajadores;
    for (int i = 0; i < hilos; ++i)
        trabajadores.emplace_back([&, i] {
            Registro registro;
            if (pedir_archivo(*cliente, std::to_string(i), 0, registro.receptor()) == 200)
                cuerpos[i] = registro.cuerpo;
        });
    for (auto& t : trabajadores) t.join();

    EXPECT_EQ(servidor.simultaneas_max(), hilos);
    for (int i = 0; i < hilos; ++i) EXPECT_EQ(cuerpos[i], "/patch/files/" + std::to_string(i));
}

// Encoding must happen exactly once. A bare "#" would start a fragment and cut the path short, and
// a second pass would turn "%20" into "%2520".
TEST(ClienteHttp, sends_an_encoded_path_exactly_as_built) {
    ServidorPrueba servidor;
    servidor.servir({{"/patch/files/data/a%20b%23c%C3%A9.txt", "ok"}});
    auto cliente = cliente_de(servidor);

    Registro registro;
    EXPECT_EQ(pedir_archivo(*cliente, "data/a b#cé.txt", 0, registro.receptor()), 200);
    ASSERT_EQ(servidor.peticiones().size(), 1u);
    EXPECT_EQ(servidor.peticiones()[0].ruta, "/patch/files/data/a%20b%23c%C3%A9.txt");
}

// Encoding works byte by byte and not by character: "é" is two bytes in UTF-8 and gives "%C3%A9",
// while a lone 0xff, which is not valid UTF-8, still gives "%FF". The slash stays as it is, so
// folders remain folders, and "%" becomes "%25", so that a name containing it is not read as an
// escape.
TEST(UrlArchivo, encodes_exactly_the_reserved_bytes) {
    struct Caso {
        std::string path;
        std::string esperada;
    };
    const Caso casos[] = {
        {"data/ui/login.bmp", "data/ui/login.bmp"},
        {"a b#c", "a%20b%23c"},
        {"é", "%C3%A9"},
        {"\"%<>?`{}", "%22%25%3C%3E%3F%60%7B%7D"},
        {std::string("\x01\x1f\x7f\x80\xff", 5), "%01%1F%7F%80%FF"},
        {"!$&'()*+,;=:@[]\\^|~-._/", "!$&'()*+,;=:@[]\\^|~-._/"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(url_archivo("https://h/patch", caso.path),
                  "https://h/patch/files/" + caso.esperada)
            << caso.path;
}

// Only builds text and sends no request. The port and the path of the base are kept, and the upper
// case of "System" is too.
TEST(UrlArchivo, builds_manifest_and_file_urls_from_the_client_base) {
    auto cliente = crear_cliente({.base = "https://tavoki.example:8443/patch", .raices_pem = ""});
    ASSERT_TRUE(cliente.has_value());
    EXPECT_EQ(url_manifiesto(**cliente), "https://tavoki.example:8443/patch/manifest.json");
    EXPECT_EQ(url_archivo(**cliente, "System/x y.dll"),
              "https://tavoki.example:8443/patch/files/System/x%20y.dll");
}

// A bad base is refused on creation, before there is a client to ask anything of. The text is the
// same for another scheme, for something that is not a URL and for an empty base, so it does not
// tell them apart.
TEST(CrearCliente, refuses_a_base_that_is_not_an_https_url) {
    for (std::string base :
         {"http://tavoki.example/patch", "not a url", "", "ftp://tavoki.example/patch"}) {
        auto cliente = crear_cliente({.base = base});
        ASSERT_FALSE(cliente.has_value()) << base;
        EXPECT_EQ(cliente.error(), "builder error");
    }
}

}  // namespace
}  // namespace tavoki
