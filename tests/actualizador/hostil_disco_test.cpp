// Disco lleno y carpeta de sólo lectura, en un tmpfs de tamaño limitado montado para la
// prueba (hace falta ser root; si no se puede montar, la prueba se salta).
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "actualizador/actualizar.hpp"
#include "actualizador/ruta_temporal.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/servidor_prueba.hpp"
#include "apoyo/tmpfs_prueba.hpp"
#include "plataforma/espacio_disco.hpp"

namespace tavoki {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string bytes_de(std::size_t n, unsigned semilla) {
    std::string salida(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        salida[i] = static_cast<char>((i * 2654435761u + semilla) >> 13);
    return salida;
}

std::string leer(const fs::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), {}};
}

void escribir(const fs::path& ruta, const std::string& datos) {
    fs::create_directories(ruta.parent_path());
    std::ofstream(ruta, std::ios::binary) << datos;
}

struct Banco {
    prueba::ServidorPrueba servidor;
    AjustesMotor ajustes;
    Plan plan;
    std::map<std::string, std::string> nuevos;

    explicit Banco(std::map<std::string, std::string> archivos) : nuevos(std::move(archivos)) {
        std::map<std::string, std::string> rutas;
        for (const auto& [path, datos] : nuevos) {
            rutas["/patch/files/" + path] = datos;
            plan.pendientes.push_back({path, prueba::sha256_hex(datos), datos.size()});
            plan.bytes += datos.size();
        }
        servidor.servir(rutas);
        ajustes.http.base = servidor.base();
        ajustes.http.raices_pem = servidor.raiz_pem();
        ajustes.descarga.espera_unidad = 1ms;
        ajustes.descarga.intentos = 2;
        ajustes.descarga.en_vuelo = 1;  // en el orden del plan: el pequeño cabe antes
    }
    std::map<std::string, std::string> fallidos(const fs::path& carpeta) {
        auto resultado = actualizar(carpeta.string(), plan, ajustes, {});
        return {resultado.fallidos.begin(), resultado.fallidos.end()};
    }
    // La primera petición de `path` desde la número `desde`.
    std::optional<std::string> rango(const std::string& path, std::size_t desde) {
        auto peticiones = servidor.peticiones();
        for (std::size_t i = desde; i < peticiones.size(); ++i)
            if (peticiones[i].ruta == "/patch/files/" + path)
                return peticiones[i].tiene("range") ? peticiones[i].cabeceras.at("range") : "";
        return std::nullopt;
    }
};

const std::string sin_sitio = "There is not enough free disk space for the update: free up ";
const std::string sin_sitio_fin = " more on the game's drive, then try again.";

// Los MB que el mensaje pide liberar.
double megas_pedidos(const std::string& mensaje) {
    EXPECT_TRUE(mensaje.starts_with(sin_sitio)) << mensaje;
    EXPECT_TRUE(mensaje.ends_with(" MB" + sin_sitio_fin)) << mensaje;
    return std::stod(mensaje.substr(sin_sitio.size()));
}

TEST(DiscoHostil,
     a_plan_larger_than_the_free_space_fails_at_once_naming_the_space_and_writes_nothing) {
    prueba::Tmpfs disco(4);
    if (!disco.montado()) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    const std::string viejo = bytes_de(1 << 20, 1);
    escribir(disco.ruta() / "data/grande.bin", viejo);
    Banco banco(
        {{"data/a_pequeno.txt", bytes_de(10'000, 2)}, {"data/grande.bin", bytes_de(6 << 20, 3)}});
    auto libre = espacio_libre(disco.ruta());
    ASSERT_TRUE(libre.has_value());

    auto resultado = actualizar(disco.ruta().string(), banco.plan, banco.ajustes, {});

    EXPECT_FALSE(resultado.ok);
    EXPECT_TRUE(resultado.fallidos.empty());
    // Lo que falta más allá de lo libre, redondeado hacia arriba a décimas de MB.
    double falta = static_cast<double>(banco.plan.bytes - *libre) / (1 << 20);
    double pedido = megas_pedidos(resultado.mensaje);
    EXPECT_GE(pedido, falta);
    EXPECT_LT(pedido, falta + 0.1);
    EXPECT_TRUE(banco.servidor.peticiones().empty());
    EXPECT_EQ(leer(disco.ruta() / "data/grande.bin"), viejo);
    std::vector<std::string> nombres;
    for (const auto& e : fs::recursive_directory_iterator(disco.ruta()))
        nombres.push_back(e.path().lexically_relative(disco.ruta()).string());
    EXPECT_EQ(nombres, (std::vector<std::string>{"data", "data/grande.bin"}));
}

TEST(DiscoHostil, what_the_temporary_files_already_hold_is_not_asked_for_again) {
    prueba::Tmpfs disco(8);
    if (!disco.montado()) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    Banco banco({{"data/grande.bin", bytes_de(6 << 20, 3)}});
    const auto& grande = banco.plan.pendientes[0];
    auto temporal = ruta_temporal(disco.ruta() / "data/grande.bin", grande.sha256);
    // 5 MiB ya en el temporal: faltan 1 MiB, y quedan unos 3 libres.
    escribir(temporal, banco.nuevos["data/grande.bin"].substr(0, 5 << 20));

    auto resultado = actualizar(disco.ruta().string(), banco.plan, banco.ajustes, {});

    EXPECT_TRUE(resultado.ok) << resultado.mensaje;
    EXPECT_EQ(banco.rango("data/grande.bin", 0), "bytes=" + std::to_string(5 << 20) + "-");
    EXPECT_EQ(leer(disco.ruta() / "data/grande.bin"), banco.nuevos["data/grande.bin"]);
}

// Otro programa llena el disco a media actualización: el archivo que ya no cabe acaba a la
// primera, los que faltan no se piden, lo viejo queda y lo bajado se reanuda al haber sitio.
TEST(DiscoHostil, a_disk_that_fills_mid_run_ends_the_run_at_once_and_resumes_once_space_is_freed) {
    prueba::Tmpfs disco(8);
    if (!disco.montado()) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    const std::string viejo = bytes_de(1 << 20, 1);
    escribir(disco.ruta() / "data/grande.bin", viejo);
    Banco banco({{"data/a_pequeno.txt", bytes_de(10'000, 2)},
                 {"data/grande.bin", bytes_de(3 << 20, 3)},
                 {"data/tercero.bin", bytes_de(2 << 20, 4)}});
    banco.ajustes.descarga.intentos = 10;
    const auto relleno = disco.ruta() / "relleno.bin";
    std::map<std::string, std::string> rutas;
    for (const auto& [path, datos] : banco.nuevos) rutas["/patch/files/" + path] = datos;
    std::atomic<bool> lleno{false};
    banco.servidor.guion([&](const prueba::PeticionRecibida& p) {
        if (!lleno.exchange(true)) escribir(relleno, bytes_de(5 << 20, 9));
        auto it = rutas.find(p.ruta);
        if (it == rutas.end()) return prueba::RespuestaGuionada{.codigo = 404};
        return prueba::RespuestaGuionada{.cuerpo = it->second};
    });
    const auto& grande = banco.plan.pendientes[1];
    auto temporal = ruta_temporal(disco.ruta() / "data/grande.bin", grande.sha256);

    auto resultado = actualizar(disco.ruta().string(), banco.plan, banco.ajustes, {});
    std::map<std::string, std::string> fallidos(resultado.fallidos.begin(),
                                                resultado.fallidos.end());
    ASSERT_EQ(fallidos.size(), 2u) << resultado.mensaje;
    EXPECT_EQ(fallidos["data/grande.bin"], fallidos["data/tercero.bin"]);
    ASSERT_TRUE(fs::exists(temporal));
    auto largo = fs::file_size(temporal);
    EXPECT_GT(largo, 0u);
    EXPECT_EQ(leer(temporal), banco.nuevos["data/grande.bin"].substr(0, largo));
    // Lo que falta de los dos, sin contar lo que ya está en el temporal.
    double falta = static_cast<double>((3 << 20) - largo + (2 << 20)) / (1 << 20);
    double pedido = megas_pedidos(fallidos["data/grande.bin"]);
    EXPECT_GE(pedido, falta - 0.1);
    EXPECT_LE(pedido, falta + 0.1);
    EXPECT_EQ(banco.rango("data/tercero.bin", 0), std::nullopt);
    auto pedidas = banco.servidor.peticiones();
    EXPECT_EQ(pedidas.size(), 2u);
    EXPECT_EQ(leer(disco.ruta() / "data/grande.bin"), viejo);
    EXPECT_EQ(leer(disco.ruta() / "data/a_pequeno.txt"), banco.nuevos["data/a_pequeno.txt"]);

    // Con sitio, la misma actualización sigue donde lo dejó.
    fs::remove(relleno);
    auto antes = banco.servidor.peticiones().size();
    EXPECT_TRUE(banco.fallidos(disco.ruta()).empty());
    EXPECT_EQ(banco.rango("data/grande.bin", antes), "bytes=" + std::to_string(largo) + "-");
    EXPECT_EQ(leer(disco.ruta() / "data/grande.bin"), banco.nuevos["data/grande.bin"]);
    EXPECT_EQ(leer(disco.ruta() / "data/tercero.bin"), banco.nuevos["data/tercero.bin"]);
    EXPECT_FALSE(fs::exists(temporal));
}

TEST(DiscoHostil, a_read_only_folder_fails_every_file_with_its_reason_and_damages_nothing) {
    prueba::Tmpfs disco(16);
    if (!disco.montado()) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    const std::string viejo = bytes_de(100'000, 4);
    escribir(disco.ruta() / "data/uno.bin", viejo);
    Banco banco({{"data/uno.bin", bytes_de(200'000, 5)}, {"System/dos.dll", bytes_de(50'000, 6)}});
    ASSERT_TRUE(disco.remontar("size=16m", MS_RDONLY));

    auto fallidos = banco.fallidos(disco.ruta());
    ASSERT_EQ(fallidos.size(), 2u);
    EXPECT_EQ(fallidos["data/uno.bin"], "Read-only file system (os error 30)");
    EXPECT_EQ(fallidos["System/dos.dll"], "Read-only file system (os error 30)");
    EXPECT_EQ(leer(disco.ruta() / "data/uno.bin"), viejo);
    EXPECT_FALSE(fs::exists(disco.ruta() / "System"));

    ASSERT_TRUE(disco.remontar("size=16m"));
    EXPECT_TRUE(banco.fallidos(disco.ruta()).empty());
    EXPECT_EQ(leer(disco.ruta() / "data/uno.bin"), banco.nuevos["data/uno.bin"]);
    EXPECT_EQ(leer(disco.ruta() / "System/dos.dll"), banco.nuevos["System/dos.dll"]);
}

}  // namespace
}  // namespace tavoki
