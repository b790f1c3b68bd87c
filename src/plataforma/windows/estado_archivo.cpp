#include "plataforma/estado_archivo.hpp"

#include <windows.h>

#include "plataforma/windows/estado_windows.hpp"
#include "plataforma/windows/ruta_larga.hpp"
#include "plataforma/windows/ultimo_error.hpp"

namespace tavoki {

std::expected<EstadoArchivo, std::string> estado_archivo(const std::filesystem::path& ruta) {
    HANDLE archivo = abrir_para_atributos(ruta_larga(ruta).c_str());
    if (archivo == INVALID_HANDLE_VALUE) return std::unexpected(texto_ultimo_error());
    BY_HANDLE_FILE_INFORMATION datos{};
    bool leido = GetFileInformationByHandle(archivo, &datos);
    DWORD codigo = GetLastError();
    CloseHandle(archivo);
    if (!leido) return std::unexpected(texto_codigo_windows(codigo));
    return estado_desde_informacion(datos);
}

}  // namespace tavoki
