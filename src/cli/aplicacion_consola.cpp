/*
 * Runs the listener under a mutex, so concurrent events come out one at a time, and takes that
 * mutex again before flushing to quit.
 */
#include "cli/aplicacion_consola.hpp"

#include <cstdio>
#include <cstdlib>

#include "plataforma/navegador.hpp"
#include "plataforma/registro_diagnostico.hpp"

namespace tavoki {

void AplicacionConsola::emitir(const std::string& evento, const std::string& carga_json) {
    std::lock_guard cerrojo(cerrojo_);
    oyente_(evento, carga_json);
}

bool AplicacionConsola::salir(int codigo) {
    cerrar_registro();
    {
        std::lock_guard cerrojo(cerrojo_);
        // _Exit need not flush stdio buffers itself.
        std::fflush(nullptr);
    }
    std::_Exit(codigo);
}

std::expected<void, std::string> AplicacionConsola::abrir_url(const std::string& url) {
    return abrir_en_navegador(url);
}

}  // namespace tavoki
