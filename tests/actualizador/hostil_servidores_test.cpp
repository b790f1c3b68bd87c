// Servidores hostiles: redirecciones sin fin o a http, certificados malos, cuerpos sin fin,
// manifiestos enormes y esperas largas. Siempre el mensaje exacto, sin caída y con memoria
// acotada.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <string>

#include "actualizador/comprobar.hpp"
#include "actualizador/descarga.hpp"
#include "actualizador/ruta_temporal.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/servidor_prueba.hpp"

namespace tavoki {
namespace {

using namespace std::chrono_literals;
using prueba::RespuestaGuionada;
using prueba::ServidorPrueba;

// Pico de memoria residente del proceso, en MiB (cada prueba corre en su propio proceso).
long pico_mib() {
    // VmHWM is a high-water mark in kB that does not go down when memory is freed, so it also
    // covers whatever the test allocated earlier. `substr(6)` drops the label and `stol` skips the
    // blanks and stops at the unit: "VmHWM:  204800 kB" gives 200. Without such a line the result
    // is -1.
    std::ifstream estado("/proc/self/status");
    std::string linea;
    while (std::getline(estado, linea))
        if (linea.starts_with("VmHWM:")) return std::stol(linea.substr(6)) / 1024;
    return -1;
}

// Both time limits get the same value, 5 s unless the test asks for another. The server's own root
// goes in as the trusted one, which is what lets the tests with a good certificate connect.
AjustesHttp ajustes_de(const ServidorPrueba& servidor, std::chrono::milliseconds plazo = 5000ms) {
    return {servidor.base(), servidor.raiz_pem(), plazo, plazo};
}

// The text names the URL but not the cause, so a bad certificate and a server that stalls before
// its headers must both produce exactly this.
std::string sin_respuesta(const ServidorPrueba& servidor) {
    return "Could not reach the patch server: error sending request for url (" + servidor.base() +
           "/manifest.json)";
}

struct CasoCertificado {
    std::string nombre;
    prueba::OpcionesServidor opciones;
    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of a
    // dump of the parameter's bytes.
    friend void PrintTo(const CasoCertificado& caso, std::ostream* salida) {
        *salida << caso.nombre;
    }
};

class CertificadosMalos : public testing::TestWithParam<CasoCertificado> {};

TEST_P(CertificadosMalos, end_the_check_as_an_unreachable_server_before_any_request) {
    ServidorPrueba servidor(GetParam().opciones);
    servidor.servir(
        {{"/patch/manifest.json", R"({"generated":"x","count":0,"totalSize":0,"files":[]})"}});
    prueba::CarpetaTemporal carpeta;
    auto plan =
        comprobar(carpeta.texto(), TipoComprobacion::normal, ajustes_de(servidor), std::nullopt);
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error(), sin_respuesta(servidor));
    // The server sees no request at all: the TLS handshake fails first, so not even the path asked
    // for is sent to a host that could not prove its identity.
    EXPECT_TRUE(servidor.peticiones().empty());
}

// The last argument makes `nombre` the suffix of each test name, so it has to be unique and made
// of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(ServidoresHostiles, CertificadosMalos,
                         testing::Values(CasoCertificado{"expired", {.caducado = true}},
                                         CasoCertificado{"for_another_host", {.otro_host = true}},
                                         CasoCertificado{"from_an_unrelated_root",
                                                         {.raiz_ajena = true}}),
                         [](const auto& info) { return info.param.nombre; });

TEST(ServidoresHostiles, an_endless_redirect_chain_stops_after_ten_redirects) {
    ServidorPrueba servidor;
    std::atomic<int> n{0};
    // Each answer points to a new address, so the chain cannot be stopped by spotting a repeated
    // URL. The first request gets /vuelta1, the eleventh is for /vuelta10, and the /vuelta11 it is
    // given must not be requested.
    servidor.guion([&](const prueba::PeticionRecibida&) {
        return RespuestaGuionada{
            .codigo = 302,
            .cabeceras = {{"Location", servidor.base() + "/vuelta" + std::to_string(++n)}}};
    });
    prueba::CarpetaTemporal carpeta;
    auto plan =
        comprobar(carpeta.texto(), TipoComprobacion::normal, ajustes_de(servidor), std::nullopt);
    ASSERT_FALSE(plan.has_value());
    EXPECT_TRUE(plan.error().starts_with(
        "Could not reach the patch server: error following redirect for url (" + servidor.base() +
        "/"))
        << plan.error();
    EXPECT_TRUE(plan.error().ends_with(")")) << plan.error();
    EXPECT_EQ(servidor.peticiones().size(), 11u);  // la petición y diez redirecciones
}

TEST(ServidoresHostiles, a_redirect_to_plain_http_is_not_followed) {
    // Holds a well-formed manifest, so following the redirect would find something to read. It is
    // declared before `servidor`, whose script refers to it, and is therefore destroyed after it.
    ServidorPrueba claro({.tls = false});
    claro.servir(
        {{"/patch/manifest.json", R"({"generated":"x","count":0,"totalSize":0,"files":[]})"}});
    ServidorPrueba servidor;
    servidor.guion([&](const prueba::PeticionRecibida&) {
        return RespuestaGuionada{.codigo = 301,
                                 .cabeceras = {{"Location", claro.base() + "/manifest.json"}}};
    });
    prueba::CarpetaTemporal carpeta;
    auto plan =
        comprobar(carpeta.texto(), TipoComprobacion::normal, ajustes_de(servidor), std::nullopt);
    ASSERT_FALSE(plan.has_value());
    EXPECT_TRUE(plan.error().starts_with(
        "Could not reach the patch server: error following redirect for url ("))
        << plan.error();
    EXPECT_TRUE(claro.peticiones().empty());
    // Stricter than having no requests: the redirect must be refused before a connection to the
    // plain server is even opened.
    EXPECT_EQ(claro.conexiones(), 0);
}

TEST(ServidoresHostiles, an_endless_manifest_body_is_unreadable_with_bounded_memory) {
    ServidorPrueba servidor;
    // Espacios JSON sin fin: nada que lo rechace antes de leerlo entero.
    servidor.guion([](const prueba::PeticionRecibida&) {
        return RespuestaGuionada{.cabeceras = {{"Content-Length", "1000000000000"}},
                                 .cuerpo = std::string(1 << 20, ' '),
                                 .sin_fin = true};
    });
    prueba::CarpetaTemporal carpeta;
    auto plan =
        comprobar(carpeta.texto(), TipoComprobacion::normal, ajustes_de(servidor), std::nullopt);
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error(), "The manifest could not be read: error decoding response body");
    // Read after the check, so it includes the peak reached while the body was arriving. Client
    // and server share this process, and the limit covers both.
    auto pico = pico_mib();
    std::cout << "peak resident memory with an endless manifest body: " << pico << " MiB\n";
    EXPECT_LT(pico, 1024);
}

TEST(ServidoresHostiles, a_manifest_of_a_million_entries_is_checked_with_bounded_memory) {
    constexpr int entradas = 1'000'000;
    std::string manifiesto =
        R"({"generated":"2026-12-01T10:00:00Z","count":1000000,"totalSize":0,"files":[)";
    // The longest entry takes 123 bytes with its comma, so 130 per entry avoids any regrowth;
    // reallocating would hold two copies for a moment and raise the peak being measured.
    manifiesto.reserve(130u * entradas);
    const std::string digest(64, 'a');
    for (int i = 0; i < entradas; ++i) {
        if (i) manifiesto += ',';
        // Dividing by 1000 spreads the files over folders d0 to d999, a thousand in each. The
        // sizes do not add up to the declared totalSize of 0, and the check is expected to accept
        // that.
        manifiesto += R"({"path":"data/d)" + std::to_string(i / 1000) + "/f" + std::to_string(i) +
                      R"(.bin","sha256":")" + digest + R"(","size":)" + std::to_string(i) + "}";
    }
    manifiesto += "]}";
    // Has to be computed before the string is moved into the server, which then keeps the only
    // copy.
    auto megas = manifiesto.size() >> 20;
    ServidorPrueba servidor;
    servidor.servir({{"/patch/manifest.json", std::move(manifiesto)}});
    auto antes = pico_mib();

    prueba::CarpetaTemporal carpeta;
    auto plan = comprobar(carpeta.texto(), TipoComprobacion::normal, ajustes_de(servidor, 60'000ms),
                          std::nullopt);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    EXPECT_EQ(plan->pendientes.size(), static_cast<std::size_t>(entradas));
    EXPECT_EQ(plan->nuevos, static_cast<std::uint64_t>(entradas));
    // The last entry of the manifest is also the last one pending, so the plan keeps the
    // manifest's order.
    EXPECT_EQ(plan->pendientes.back().path, "data/d999/f999999.bin");
    auto pico = pico_mib();
    std::cout << "manifest of " << megas << " MiB, " << entradas
              << " entries: peak resident memory " << pico << " MiB (" << antes
              << " MiB before the check, server copy included)\n";
    EXPECT_LT(pico, 1024);
}

TEST(ServidoresHostiles, an_endless_file_body_is_cut_and_fails_verification) {
    const std::string trozo(64 << 10, 'x');
    ServidorPrueba servidor;
    servidor.guion([&](const prueba::PeticionRecibida&) {
        return RespuestaGuionada{
            .cabeceras = {{"Content-Length", "1000000000000"}}, .cuerpo = trozo, .sin_fin = true};
    });
    auto cliente = crear_cliente(ajustes_de(servidor));
    ASSERT_TRUE(cliente.has_value());
    prueba::CarpetaTemporal carpeta;
    // The expected file is 1 MiB of 'x', exactly how the endless body begins. A download cut at
    // precisely that size would pass the checksum, so the mismatch shows that the excess counts as
    // part of what was received.
    ArchivoRemoto archivo{"data/pack.dat", prueba::sha256_hex(std::string(1 << 20, 'x')), 1 << 20};
    AjustesDescarga ajustes{.intentos = 2, .espera_unidad = 1ms};
    auto hecho = descargar_archivo(**cliente, carpeta.texto(), archivo, ajustes);
    ASSERT_FALSE(hecho.has_value());
    EXPECT_TRUE(hecho.error().starts_with("checksum mismatch (expected " +
                                          archivo.sha256.substr(0, 12) + ", got "))
        << hecho.error();
    EXPECT_EQ(servidor.peticiones().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(carpeta.ruta() / "data/pack.dat"));
    // After a mismatch the temporary file goes too, so a later download does not resume from wrong
    // bytes. An interrupted download, by contrast, keeps its own.
    EXPECT_FALSE(
        std::filesystem::exists(ruta_temporal(carpeta.ruta() / "data/pack.dat", archivo.sha256)));
}

// Con los plazos de fábrica (60 s): una espera antes de la cabecera y otra a mitad del
// cuerpo, a la vez para que la prueba dure un minuto y no dos.
TEST(ServidoresHostilesPlazosDeFabrica,
     stalls_of_more_than_sixty_seconds_fail_with_the_exact_messages) {
    ServidorPrueba servidor;
    const std::string contenido(100'000, 'z');
    servidor.guion([&](const prueba::PeticionRecibida& peticion) {
        if (peticion.ruta == "/patch/manifest.json") return RespuestaGuionada{.pausa_antes = 65s};
        return RespuestaGuionada{.cuerpo = contenido, .pausa_en_medio = 65s};
    });
    // Only the address and the root are set; the time limits stay at their defaults, which the 65
    // s pauses exceed by 5 s.
    AjustesHttp fabrica;
    fabrica.base = servidor.base();
    fabrica.raices_pem = servidor.raiz_pem();
    prueba::CarpetaTemporal carpeta;

    // `std::launch::async` forces a separate thread, so both stalls overlap. The lambda uses
    // `carpeta` and `fabrica` by reference: if an assertion returns early, the future's destructor
    // waits for the check, and it runs before theirs because the future is declared later.
    auto comprobacion = std::async(std::launch::async, [&] {
        return comprobar(carpeta.texto(), TipoComprobacion::normal, fabrica, std::nullopt);
    });
    auto cliente = crear_cliente(fabrica);
    ASSERT_TRUE(cliente.has_value());
    ArchivoRemoto archivo{"data/lento.bin", prueba::sha256_hex(contenido), contenido.size()};
    // With a single attempt, the stall's own message is the one returned and the partial file
    // stays as the pause left it: 50,000 of 100,000 bytes.
    auto descarga = descargar_archivo(**cliente, carpeta.texto(), archivo, {.intentos = 1});

    ASSERT_FALSE(descarga.has_value());
    EXPECT_EQ(descarga.error(), "error decoding response body");
    // Lo recibido antes de la espera queda para reanudar.
    EXPECT_EQ(std::filesystem::file_size(
                  ruta_temporal(carpeta.ruta() / "data/lento.bin", archivo.sha256)),
              contenido.size() / 2);
    auto plan = comprobacion.get();
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error(), sin_respuesta(servidor));
}

}  // namespace
}  // namespace tavoki
