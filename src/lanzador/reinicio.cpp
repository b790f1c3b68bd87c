#include "lanzador/reinicio.hpp"

#include <chrono>
#include <thread>

#include "lanzador/archivos_propios.hpp"
#include "lanzador/juego.hpp"
#include "plataforma/proceso.hpp"
#include "plataforma/ruta_texto.hpp"

namespace tavoki {

void reiniciar_si_sustituido(const std::string& dir,
                             const std::shared_ptr<Aplicacion>& aplicacion) {
    const auto& propios = archivos_propios();
    if (propios.empty() || !archivos_propios_sustituidos()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // El primero es el ejecutable, en la ruta de la que arrancó éste: ahí está ya el nuevo.
    if (iniciar_programa(propios.front().ruta, ruta_desde_texto(dir)).tipo !=
        TipoArranque::iniciado)
        return;
    salir_con_cero(aplicacion);
}

}  // namespace tavoki
