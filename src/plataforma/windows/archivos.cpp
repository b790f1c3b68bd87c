#include <windows.h>

#include <string>

#include "plataforma/archivos.hpp"
#include "plataforma/error_sistema.hpp"
#include "plataforma/windows/ruta_larga.hpp"

namespace tavoki {

std::expected<void, ErrorRenombrado> renombrar_reemplazando(const std::filesystem::path& origen,
                                                            const std::filesystem::path& destino) {
    if (MoveFileExW(ruta_larga(origen).c_str(), ruta_larga(destino).c_str(),
                    MOVEFILE_REPLACE_EXISTING))
        return {};
    DWORD codigo = GetLastError();
    // 5: sin acceso (el juego en marcha bloquea su ejecutable); 32: abierto por otro proceso.
    bool en_uso = codigo == ERROR_ACCESS_DENIED || codigo == ERROR_SHARING_VIOLATION;
    std::error_code error(static_cast<int>(codigo), std::system_category());
    return std::unexpected(ErrorRenombrado{en_uso, texto_error_so(error)});
}

}  // namespace tavoki
