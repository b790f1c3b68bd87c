/*
 * Turns the result of a game launch into one log line: info if it started, otherwise an error with
 * a reason and the system code.
 */
#include "lanzador/registro_juego.hpp"

#include "plataforma/registro_diagnostico.hpp"

namespace tavoki {

void registrar_arranque_juego(const std::string& programa, const Arranque& arranque) {
    if (!registro_activo()) return;
    // Stays "failed" for otro, whose case sets nothing.
    const char* tipo = "failed";
    switch (arranque.tipo) {
        case TipoArranque::iniciado:
            // Leaves the function here, so a successful start never reaches the error line.
            return registrar_info("game start " + programa + ": started");
        case TipoArranque::sin_memoria:
            tipo = "out of memory";
            break;
        case TipoArranque::no_encontrado:
            tipo = "not found";
            break;
        case TipoArranque::acceso_denegado:
            tipo = "access denied";
            break;
        case TipoArranque::otro:
            break;
    }
    registrar_error("game start " + programa + ": " + tipo + " (system code " +
                    std::to_string(arranque.codigo) + ")");
}

}  // namespace tavoki
