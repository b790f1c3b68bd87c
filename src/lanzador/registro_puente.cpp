/*
 * Wraps a command's reply callback so that outcome and duration are logged just before the reply
 * is passed on.
 */
#include "lanzador/registro_puente.hpp"

#include <chrono>
#include <cstdio>

#include "plataforma/registro_diagnostico.hpp"

namespace tavoki {
namespace {

// El nombre llega de la página: sin caracteres de control, una línea sigue siendo una.
std::string legible(std::string texto) {
    // The cast keeps bytes from 0x80 up out of the control range where char is signed, so UTF-8
    // letters survive; "a\nb" becomes "a?b".
    for (char& c : texto)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return texto;
}

}  // namespace

std::function<void(Respuesta)> responder_con_registro(const std::string& comando,
                                                      std::function<void(Respuesta)> responder) {
    if (!registro_activo()) return responder;
    // Time runs from the wrapping to the reply, on a clock that system time changes don't affect.
    auto inicio = std::chrono::steady_clock::now();
    return [nombre = legible(comando), inicio, responder = std::move(responder)](Respuesta r) {
        char duracion[32];
        std::snprintf(
            duracion, sizeof duracion, "%.3f s",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count());
        if (r)
            registrar_info("bridge " + nombre + ": ok in " + duracion + " (" +
                           std::to_string(r->size()) + " bytes)");
        else
            registrar_aviso("bridge " + nombre + ": error in " + duracion + ": " +
                            legible(r.error()));
        // Comes last because the log lines above still read r, which is moved away here.
        responder(std::move(r));
    };
}

}  // namespace tavoki
