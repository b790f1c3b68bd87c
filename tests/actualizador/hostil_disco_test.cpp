// Disco lleno y carpeta de sólo lectura, en un tmpfs de tamaño limitado montado para la
// prueba (hace falta ser root; si no se puede montar, la prueba se salta).
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <fstream>
#include <map>
#include <string>

#include "actualizador/actualizar.hpp"
#include "actualizador/ruta_temporal.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/servidor_prueba.hpp"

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

// Un tmpfs de `megas` MiB sobre una carpeta temporal; se desmonta al terminar.
class Tmpfs {
  public:
    explicit Tmpfs(int megas) {
        auto opciones = "size=" + std::to_string(megas) + "m";
        montado_ = ::mount("tmpfs", carpeta_.texto().c_str(), "tmpfs", 0, opciones.c_str()) == 0;
    }
    ~Tmpfs() {
        if (montado_) ::umount2(carpeta_.texto().c_str(), MNT_DETACH);
    }
    bool montado() const { return montado_; }
    const fs::path& ruta() const { return carpeta_.ruta(); }
    bool remontar(const std::string& opciones, unsigned long banderas = 0) {
        return ::mount("tmpfs", carpeta_.texto().c_str(), "tmpfs", MS_REMOUNT | banderas,
                       opciones.c_str()) == 0;
    }

  private:
    prueba::CarpetaTemporal carpeta_;
    bool montado_ = false;
};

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

TEST(DiscoHostil, a_full_disk_fails_per_file_keeps_old_targets_and_resumes_once_space_is_freed) {
    Tmpfs disco(4);
    if (!disco.montado()) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    const std::string viejo = bytes_de(1 << 20, 1);
    escribir(disco.ruta() / "data/grande.bin", viejo);
    Banco banco(
        {{"data/a_pequeno.txt", bytes_de(10'000, 2)}, {"data/grande.bin", bytes_de(6 << 20, 3)}});
    const auto& grande = banco.plan.pendientes[1];
    auto temporal = ruta_temporal(disco.ruta() / "data/grande.bin", grande.sha256);

    auto fallidos = banco.fallidos(disco.ruta());
    ASSERT_EQ(fallidos.size(), 1u);
    EXPECT_EQ(fallidos["data/grande.bin"], "No space left on device (os error 28)");
    EXPECT_EQ(leer(disco.ruta() / "data/grande.bin"), viejo);
    EXPECT_EQ(leer(disco.ruta() / "data/a_pequeno.txt"), banco.nuevos["data/a_pequeno.txt"]);
    ASSERT_TRUE(fs::exists(temporal));
    auto largo = fs::file_size(temporal);
    EXPECT_GT(largo, 0u);
    EXPECT_EQ(leer(temporal), banco.nuevos["data/grande.bin"].substr(0, largo));

    // Con sitio, la misma actualización sigue donde lo dejó.
    ASSERT_TRUE(disco.remontar("size=32m"));
    auto antes = banco.servidor.peticiones().size();
    EXPECT_TRUE(banco.fallidos(disco.ruta()).empty());
    EXPECT_EQ(banco.rango("data/grande.bin", antes), "bytes=" + std::to_string(largo) + "-");
    EXPECT_EQ(leer(disco.ruta() / "data/grande.bin"), banco.nuevos["data/grande.bin"]);
    EXPECT_FALSE(fs::exists(temporal));
}

TEST(DiscoHostil, a_read_only_folder_fails_every_file_with_its_reason_and_damages_nothing) {
    Tmpfs disco(16);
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
