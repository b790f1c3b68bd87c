#include <windows.h>

#include <string>

#include "plataforma/archivos.hpp"
#include "plataforma/windows/utf16.hpp"

namespace tavoki {

namespace {

// La descripción del sistema para un código de Win32, sin el salto de línea final.
std::string mensaje_sistema(DWORD codigo) {
    wchar_t* texto = nullptr;
    DWORD largo = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    if (largo == 0 || !texto) return "Unknown error";
    while (largo > 0 &&
           (texto[largo - 1] == L'\n' || texto[largo - 1] == L'\r' || texto[largo - 1] == L' ')) {
        --largo;
    }
    std::string resultado = utf8_desde_utf16(std::wstring_view(texto, largo));
    LocalFree(texto);
    return resultado;
}

}  // namespace

std::string texto_error_so(const std::error_code& error) {
    std::string descripcion = error.category() == std::system_category()
                                  ? mensaje_sistema(static_cast<DWORD>(error.value()))
                                  : error.message();
    return descripcion + " (os error " + std::to_string(error.value()) + ")";
}

std::expected<void, ErrorRenombrado> renombrar_reemplazando(const std::filesystem::path& origen,
                                                            const std::filesystem::path& destino) {
    if (MoveFileExW(origen.c_str(), destino.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    DWORD codigo = GetLastError();
    // 5: sin acceso (el juego en marcha bloquea su ejecutable); 32: abierto por otro proceso.
    bool en_uso = codigo == ERROR_ACCESS_DENIED || codigo == ERROR_SHARING_VIOLATION;
    std::error_code error(static_cast<int>(codigo), std::system_category());
    return std::unexpected(ErrorRenombrado{en_uso, texto_error_so(error)});
}

}  // namespace tavoki
