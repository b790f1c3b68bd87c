/*
 * Reads a file's size and last write time through a handle opened for attributes only, giving the
 * system's error text if opening or querying fails.
 */
#include "plataforma/estado_archivo.hpp"

#include <windows.h>

#include "plataforma/windows/estado_windows.hpp"
#include "plataforma/windows/ultimo_error.hpp"

namespace tavoki {

std::expected<EstadoArchivo, std::string> estado_archivo(const std::filesystem::path& ruta) {
    BY_HANDLE_FILE_INFORMATION datos{};
    if (DWORD codigo = informacion_archivo(ruta, datos); codigo != ERROR_SUCCESS)
        return std::unexpected(texto_codigo_windows(codigo));
    return estado_desde_informacion(datos);
}

}  // namespace tavoki
