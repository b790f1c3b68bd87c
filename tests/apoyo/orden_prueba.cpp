#include "apoyo/orden_prueba.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "apoyo/carpeta_temporal.hpp"

namespace tavoki::prueba {

SalidaOrden ejecutar_orden(const std::string& orden) {
    CarpetaTemporal temporal;
    auto errores = temporal.ruta() / "stderr";
    FILE* tubo = popen((orden + " 2>'" + errores.string() + "'").c_str(), "r");
    if (!tubo) return {-1, "", "popen failed"};
    std::string texto;
    char bloque[4096];
    while (auto n = std::fread(bloque, 1, sizeof bloque, tubo)) texto.append(bloque, n);
    int estado = pclose(tubo);
    std::ifstream entrada(errores, std::ios::binary);
    return {WIFEXITED(estado) ? WEXITSTATUS(estado) : -1,
            std::move(texto),
            {std::istreambuf_iterator<char>(entrada), {}}};
}

}  // namespace tavoki::prueba
