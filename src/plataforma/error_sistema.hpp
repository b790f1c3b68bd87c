#pragma once
// Los fallos del sistema operativo como texto para el jugador y los registros.
#include <string>
#include <system_error>

namespace tavoki {

// "No such file or directory (os error 2)": la descripción del sistema y su código.
std::string texto_error_so(const std::error_code& error);

// Lo mismo para un valor de errno (el de la llamada de C que acaba de fallar).
inline std::string texto_errno(int codigo) {
    return texto_error_so(std::error_code(codigo, std::generic_category()));
}

}  // namespace tavoki
