/*
 * Runs `actualizar` end to end against a local test server and a temporary folder, then checks the
 * returned result, the progress events, the installed files and the saved cache. `publicar` builds
 * a plan with invented contents, each test decides what the server answers, and `actualizar_con`
 * joins plan, folder, settings and event receiver. Events arrive on download threads and are
 * stored under a mutex. The tests read that list without the lock, and only once `actualizar` has
 * returned.
 */
#include "actualizador/actualizar.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "actualizador/cache.hpp"
#include "actualizador/carpeta.hpp"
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

constexpr const char* prefijo_archivos = "/patch/files/";

// Avisos recibidos; `emitir` llega desde los hilos de descarga.
struct Avisos {
    // Guards `lista` while several downloads report at once.
    std::mutex m;
    std::vector<Progreso> lista;
    // Atomic because the server script reads it during the run without taking `m`.
    std::atomic<int> cuantos{0};
    // The returned function keeps a pointer to this object, so the `Avisos` must outlive the run
    // that uses it.
    std::function<void(const Progreso&)> receptor() {
        return [this](const Progreso& p) {
            std::lock_guard bloqueo(m);
            lista.push_back(p);
            // Counted after the append, so whoever sees the new number knows that the event is
            // already stored.
            ++cuantos;
        };
    }
};

// Each test gets a fresh server, folder, settings and event list, so no cache or count passes from
// one test to the next.
class Actualizacion : public ::testing::Test {
  protected:
    // Points the client at the test's own server and makes it accept that server's root
    // certificate. A test may still change a setting before it runs the update, as the last one
    // does with the base address.
    void SetUp() override {
        ajustes.http.base = servidor.base();
        ajustes.http.raices_pem = servidor.raiz_pem();
        ajustes.http.espera_conexion = std::chrono::milliseconds(3000);
        ajustes.http.espera_lectura = std::chrono::milliseconds(3000);
        ajustes.descarga.espera_unidad = std::chrono::milliseconds(1);
    }

    // Publica `n` archivos y devuelve el plan que los pide todos.
    Plan publicar(int n, std::map<std::string, std::string>& publicados) {
        Plan plan;
        for (int i = 0; i < n; ++i) {
            std::string path = "data/f" + std::to_string(i) + ".dat";
            // Each file has its own length and letter, so swapped contents or sizes would show.
            // File 0 is 100 times 'a' and file 3 is 211 times 'd'. The letters stay within 'a' to
            // 'z' only up to 26 files.
            std::string datos(static_cast<std::size_t>(100 + 37 * i), static_cast<char>('a' + i));
            publicados[path] = datos;
            plan.pendientes.push_back(ArchivoRemoto{path, sha256_hex(datos), datos.size()});
            plan.bytes += datos.size();
        }
        plan.nuevos = plan.pendientes.size();
        return plan;
    }

    Resultado actualizar_con(const Plan& plan) {
        return actualizar(carpeta.texto(), plan, ajustes, avisos.receptor());
    }

    ServidorPrueba servidor;
    CarpetaTemporal carpeta;
    AjustesMotor ajustes;
    Avisos avisos;
};

// Checks the events of a complete run: `hechos` goes 1, 2, 3 without gaps, the totals stay fixed,
// the bytes never go down, and each file appears once. The last event must reach `plan.bytes` even
// when files failed. With five files that is 870 bytes, also if the 137 and 211 bytes of two of
// them never arrived.
void revisar_cuentas(const std::vector<Progreso>& lista, const Plan& plan) {
    std::uint64_t previos = 0;
    std::set<std::string> archivos;
    for (std::size_t i = 0; i < lista.size(); ++i) {
        EXPECT_EQ(lista[i].hechos, i + 1);
        EXPECT_EQ(lista[i].total, plan.pendientes.size());
        EXPECT_EQ(lista[i].bytes_total, plan.bytes);
        EXPECT_GE(lista[i].bytes_hechos, previos);
        previos = lista[i].bytes_hechos;
        archivos.insert(lista[i].archivo);
    }
    EXPECT_EQ(lista.size(), plan.pendientes.size());
    EXPECT_EQ(archivos.size(), plan.pendientes.size());
    if (!lista.empty()) {
        EXPECT_EQ(lista.back().bytes_hechos, plan.bytes);
    }
}

TEST_F(Actualizacion, ten_files_are_installed_at_most_three_at_a_time_and_recorded_in_the_cache) {
    std::map<std::string, std::string> publicados;
    Plan plan = publicar(10, publicados);
    std::atomic<bool> fuera_de_orden{false};
    std::mutex m;
    std::vector<std::string> pedidos;
    // The script may run for several requests at once, so it guards `pedidos` with its own mutex
    // and uses an atomic flag instead of asserting there.
    servidor.guion([&](const PeticionRecibida& p) {
        // Turns "/patch/files/data/f7.dat" into "data/f7.dat". After "data/f" is dropped, `stoi`
        // reads the 7 and stops at the dot.
        std::string path = p.ruta.substr(std::string(prefijo_archivos).size());
        int indice = std::stoi(path.substr(std::string("data/f").size()));
        // La entrada i sólo empieza cuando ya han terminado, con su aviso, i - 2 de antes.
        if (avisos.cuantos.load() < indice - 2) fuera_de_orden = true;
        std::lock_guard bloqueo(m);
        pedidos.push_back(path);
        // The 60 ms pause holds each reply open long enough for requests to overlap. Without it
        // the check for more than one at a time could fail by chance.
        return RespuestaGuionada{.cuerpo = publicados.at(path),
                                 .pausa_antes = std::chrono::milliseconds(60)};
    });

    auto resultado = actualizar_con(plan);

    EXPECT_EQ(resultado, (Resultado{true, "10 file(s) updated", {}}));
    revisar_cuentas(avisos.lista, plan);
    for (const auto& p : avisos.lista) EXPECT_EQ(p.error, std::nullopt) << p.archivo;
    EXPECT_FALSE(fuera_de_orden);
    EXPECT_LE(servidor.simultaneas_max(), 3);
    EXPECT_GT(servidor.simultaneas_max(), 1);
    EXPECT_EQ(pedidos.size(), 10u);

    // Reads the cache back from disk, so this also proves that the update saved it.
    auto cache = cargar_cache(carpeta.ruta());
    EXPECT_EQ(cache.size(), publicados.size());
    for (const auto& [path, datos] : publicados) {
        EXPECT_EQ(carpeta.leer(path), datos);
        auto estado = estado_archivo(carpeta.ruta() / path);
        ASSERT_TRUE(estado.has_value());
        // La próxima comprobación normal toma el digest del índice sin leer el archivo.
        EXPECT_EQ(digest_fresco(cache, path, *estado), sha256_hex(datos)) << path;
    }
}

TEST_F(Actualizacion, failed_files_are_counted_listed_and_left_out_of_the_cache) {
    std::map<std::string, std::string> publicados;
    Plan plan = publicar(5, publicados);
    // The server is not given these two paths, so it answers them with 404.
    const std::set<std::string> ausentes = {"data/f1.dat", "data/f3.dat"};
    std::map<std::string, std::string> servidos;
    for (const auto& [path, datos] : publicados)
        if (!ausentes.contains(path)) servidos[prefijo_archivos + path] = datos;
    servidor.servir(servidos);
    // Una entrada anterior del índice, de otro archivo, sobrevive a la actualización.
    Cache previa;
    previa.anotar("otro.txt", {{3, 42}, sha256_hex("abc")});
    guardar_cache(carpeta.ruta(), previa);
    // A leftover file named in the plan must still be there at the end: the update does not delete
    // it.
    plan.sobrantes = {"data/viejo.bmp"};
    carpeta.escribir("data/viejo.bmp", "sobrante");

    auto resultado = actualizar_con(plan);

    EXPECT_FALSE(resultado.ok);
    EXPECT_EQ(resultado.mensaje, "2 of 5 could not be updated");
    ASSERT_EQ(resultado.fallidos.size(), 2u);
    revisar_cuentas(avisos.lista, plan);
    // Los fallos se listan en el orden en que terminaron, el mismo de sus avisos.
    std::vector<std::pair<std::string, std::string>> con_error;
    for (const auto& p : avisos.lista)
        if (p.error) con_error.emplace_back(p.archivo, *p.error);
    EXPECT_EQ(resultado.fallidos, con_error);
    for (const auto& [path, mensaje] : resultado.fallidos) {
        EXPECT_TRUE(ausentes.contains(path)) << path;
        EXPECT_EQ(mensaje, "the server replied 404 Not Found");
    }

    // Only the three files that arrived join the cache. A failed one has no entry, so no digest
    // can be taken from the cache for it.
    auto cache = cargar_cache(carpeta.ruta());
    std::set<std::string> claves;
    for (const auto& miembro : cache.miembros()) claves.insert(std::string(miembro.path));
    EXPECT_EQ(claves,
              (std::set<std::string>{"data/f0.dat", "data/f2.dat", "data/f4.dat", "otro.txt"}));
    EXPECT_EQ(digest_fresco(cache, "otro.txt", {3, 42}), sha256_hex("abc"));
    EXPECT_EQ(carpeta.leer("data/viejo.bmp"), "sobrante");
}

// With nothing pending the result is still a success, and neither a request nor a cache file is
// produced.
TEST_F(Actualizacion, an_empty_plan_sends_no_event_and_leaves_the_cache_alone) {
    auto resultado = actualizar_con(Plan{});

    EXPECT_EQ(resultado, (Resultado{true, "0 file(s) updated", {}}));
    EXPECT_TRUE(avisos.lista.empty());
    EXPECT_FALSE(fs::exists(carpeta.ruta() / nombre_cache));
    EXPECT_TRUE(servidor.peticiones().empty());
}

TEST_F(Actualizacion, a_client_that_cannot_be_created_fails_the_whole_run_without_events) {
    std::map<std::string, std::string> publicados;
    Plan plan = publicar(3, publicados);
    ajustes.http.base = "not a url";
    // Checks the premise first: if this address did make a client, the run below would be testing
    // something else.
    auto esperado = crear_cliente(ajustes.http);
    ASSERT_FALSE(esperado.has_value()) << "\"not a url\" must not make a client";

    auto resultado = actualizar_con(plan);

    // One failure stands for the whole run, so the message counts 1 of 3 although none of the
    // three files was tried.
    EXPECT_EQ(
        resultado,
        (Resultado{false, "1 of 3 could not be updated", {{"(http client)", "builder error"}}}));
    EXPECT_TRUE(avisos.lista.empty());
    EXPECT_FALSE(fs::exists(carpeta.ruta() / "data"));
    EXPECT_FALSE(fs::exists(carpeta.ruta() / nombre_cache));
}

}  // namespace
}  // namespace tavoki
