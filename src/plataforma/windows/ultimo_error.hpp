#pragma once
// El fallo de la última llamada de Win32 como texto del sistema operativo.
#include <windows.h>

#include <string>
#include <system_error>

#include "plataforma/error_sistema.hpp"

namespace tavoki {

inline std::string texto_codigo_windows(DWORD codigo) {
    return texto_error_so(std::error_code(static_cast<int>(codigo), std::system_category()));
}

inline std::string texto_ultimo_error() {
    return texto_codigo_windows(GetLastError());
}

}  // namespace tavoki
