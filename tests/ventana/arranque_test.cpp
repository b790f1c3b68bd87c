// El ejecutable real del lanzador: sin pantalla no hay aplicación y sale con 101.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "apoyo/carpeta_temporal.hpp"

namespace {

// Starts the launcher through the shell with both display variables unset, then checks its exit
// status and the stderr text caught in a temporary folder.
TEST(Arranque, without_a_display_the_launcher_reports_the_failure_and_exits_with_101) {
    tavoki::prueba::CarpetaTemporal carpeta;
    std::string errores = (carpeta.ruta() / "errores").string();
    std::string orden =
        "env -u DISPLAY -u WAYLAND_DISPLAY '" TAVOKI_LAUNCHER "' 2>'" + errores + "' >/dev/null";
    int estado = std::system(orden.c_str());
    // system returns a wait status, not the exit code: WEXITSTATUS means something only once
    // WIFEXITED holds.
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 101);
    std::string texto = carpeta.leer("errores");
    EXPECT_TRUE(texto.starts_with("error al arrancar el launcher: ")) << texto;
}

}  // namespace
