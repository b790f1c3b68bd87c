// El sitio libre de un volumen y los fallos de disco lleno, a través de la capa de plataforma.
// Un disco lleno de verdad: en Linux, un tmpfs pequeño montado aquí (hace falta ser root); con
// wine, el que monta tests/windows/disco_lleno.sh y nombra TAVOKI_DISCO_LLENO.
#include "plataforma/espacio_disco.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "apoyo/carpeta_temporal.hpp"
#include "plataforma/archivo_escritura.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/registro_diagnostico.hpp"

#ifndef _WIN32
#include <sys/mount.h>
#endif

namespace tavoki {
namespace {

namespace fs = std::filesystem;

TEST(EspacioDisco, only_the_full_disk_codes_of_the_system_count_as_a_full_disk) {
#ifdef _WIN32
    const int llenos[] = {112, 39};      // ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL
    const int otros[] = {2, 5, 32, 28};  // 28 es ENOSPC en POSIX, no en Win32
    const auto& categoria = std::system_category();
#else
    const int llenos[] = {ENOSPC, EDQUOT};
    const int otros[] = {EACCES, EIO, EROFS, ENOENT};
    const auto& categoria = std::generic_category();
#endif
    for (int codigo : llenos)
        EXPECT_TRUE(es_disco_lleno(std::error_code(codigo, categoria))) << codigo;
    for (int codigo : otros)
        EXPECT_FALSE(es_disco_lleno(std::error_code(codigo, categoria))) << codigo;
    EXPECT_FALSE(es_disco_lleno(std::make_error_code(std::io_errc::stream)));
}

TEST(EspacioDisco, the_free_space_of_a_folder_is_what_the_system_says_and_a_missing_one_has_none) {
    prueba::CarpetaTemporal carpeta;
    auto libre = espacio_libre(carpeta.ruta());
    ASSERT_TRUE(libre.has_value());
    auto sistema = fs::space(carpeta.ruta()).available;
    // Otros programas escriben a la vez: el mismo orden de magnitud, no el mismo byte.
    EXPECT_GT(*libre, 0u);
    auto diferencia = *libre > sistema ? *libre - sistema : sistema - *libre;
    EXPECT_LT(diferencia, std::uintmax_t{256} << 20) << *libre << " vs " << sistema;
    EXPECT_FALSE(espacio_libre(carpeta.ruta() / "no existe").has_value());
}

// Un disco pequeño que se llena; se desmonta al acabar si lo montó esta prueba.
class DiscoPequeno {
  public:
    DiscoPequeno() {
        if (const char* dado = std::getenv("TAVOKI_DISCO_LLENO")) {
            ruta_ = fs::path(dado);
            return;
        }
#ifndef _WIN32
        if (::mount("tmpfs", carpeta_.texto().c_str(), "tmpfs", 0, "size=1m") == 0) {
            montado_ = true;
            ruta_ = carpeta_.ruta();
        }
#endif
    }
    ~DiscoPequeno() {
#ifndef _WIN32
        if (montado_) ::umount2(carpeta_.texto().c_str(), MNT_DETACH);
#endif
    }
    const std::optional<fs::path>& ruta() const {
        return ruta_;
    }

  private:
    prueba::CarpetaTemporal carpeta_;
    std::optional<fs::path> ruta_;
    bool montado_ = false;
};

TEST(EspacioDisco, writing_past_a_full_disk_fails_as_a_full_disk_with_the_system_text) {
    DiscoPequeno disco;
    if (!disco.ruta())
        GTEST_SKIP() << "no small disk to fill here (not root, or not under disco_lleno.sh)";
    auto archivo = *disco.ruta() / "relleno.bin";
    auto libre = espacio_libre(*disco.ruta());
    ASSERT_TRUE(libre.has_value());
    EXPECT_LE(*libre, std::uint64_t{1} << 20);

    ArchivoEscritura salida;
    ASSERT_TRUE(salida.abrir(archivo, Apertura::desde_cero).has_value());
    EXPECT_FALSE(salida.sin_espacio());
    const std::string trozo(64 << 10, 'x');
    std::string error;
    for (int i = 0; i < 64 && error.empty(); ++i) {
        auto escrito = salida.escribir(trozo);
        if (!escrito) error = escrito.error();
    }
    // En POSIX el último trozo puede quedarse en el búfer hasta el cierre.
    if (error.empty()) {
        auto terminado = salida.terminar();
        ASSERT_FALSE(terminado.has_value()) << "2 MiB fitted in a 1 MiB disk";
        error = terminado.error();
    }
    EXPECT_TRUE(salida.sin_espacio()) << error;
#ifdef _WIN32
    EXPECT_TRUE(error.ends_with("(os error 112)")) << error;
#else
    EXPECT_EQ(error, "No space left on device (os error 28)");
#endif
    EXPECT_LT(espacio_libre(*disco.ruta()).value_or(1), 64u << 10);
    (void)borrar_archivo(archivo);
}

// El registro sobre un disco lleno: se abre, nada cabe y nadie se entera.
TEST(EspacioDisco, a_log_on_a_full_disk_writes_nothing_and_costs_nothing) {
    DiscoPequeno disco;
    if (!disco.ruta())
        GTEST_SKIP() << "no small disk to fill here (not root, or not under disco_lleno.sh)";
    auto relleno = *disco.ruta() / "relleno.bin";
    {
        ArchivoEscritura salida;
        ASSERT_TRUE(salida.abrir(relleno, Apertura::desde_cero).has_value());
        const std::string trozo(4096, 'x');
        while (salida.escribir(trozo).has_value() && !salida.sin_espacio()) {
        }
        (void)salida.terminar();
    }
    auto ruta = *disco.ruta() / "launcher.log";
    if (abrir_registro({.archivo = ruta})) {
        for (int i = 0; i < 100; ++i) registrar_info("line " + std::to_string(i));
        abrir_registro({});
        EXPECT_EQ(fs::file_size(ruta), 0u);
    }
    (void)borrar_archivo(ruta);
    (void)borrar_archivo(relleno);
}

}  // namespace
}  // namespace tavoki
