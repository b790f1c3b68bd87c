#include <windows.h>

#include "plataforma/archivo_en_uso.hpp"
#include "plataforma/espacio_disco.hpp"
#include "plataforma/proceso.hpp"
#include "plataforma/windows/ruta_larga.hpp"
#include "plataforma/windows/ultimo_error.hpp"

namespace tavoki {

std::optional<IdentidadArchivo> identidad_archivo(const std::filesystem::path& ruta) {
    // Sin pedir acceso alguno y compartiéndolo todo: también un ejecutable en marcha.
    HANDLE archivo = CreateFileW(ruta_larga(ruta).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (archivo == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION datos{};
    bool leido = GetFileInformationByHandle(archivo, &datos);
    CloseHandle(archivo);
    if (!leido) return std::nullopt;
    return IdentidadArchivo{datos.dwVolumeSerialNumber,
                            (std::uint64_t(datos.nFileIndexHigh) << 32) | datos.nFileIndexLow};
}

std::vector<std::filesystem::path> archivos_cargados() {
    std::vector<std::filesystem::path> rutas;
    if (auto ejecutable = ruta_ejecutable()) rutas.push_back(*ejecutable);
    // El cargador que de verdad se cargó, de donde se cargara: no el que lleva ese nombre.
    if (HMODULE cargador = GetModuleHandleW(L"WebView2Loader.dll")) {
        std::wstring ruta(32768, L'\0');
        DWORD largo = GetModuleFileNameW(cargador, ruta.data(), static_cast<DWORD>(ruta.size()));
        if (largo > 0 && largo < ruta.size()) {
            ruta.resize(largo);
            rutas.emplace_back(ruta);
        }
    }
    return rutas;
}

std::expected<void, ErrorRenombrado> renombrar_sin_reemplazar(
    const std::filesystem::path& origen, const std::filesystem::path& destino) {
    // Sin MOVEFILE_REPLACE_EXISTING: un nombre ocupado falla. Un ejecutable en marcha y una
    // biblioteca cargada sí se dejan renombrar (no borrar).
    if (MoveFileExW(ruta_larga(origen).c_str(), ruta_larga(destino).c_str(), 0)) return {};
    DWORD codigo = GetLastError();
    bool en_uso = codigo == ERROR_ACCESS_DENIED || codigo == ERROR_SHARING_VIOLATION;
    auto error = std::error_code(static_cast<int>(codigo), std::system_category());
    return std::unexpected(ErrorRenombrado{en_uso, texto_error_so(error), es_disco_lleno(error)});
}

std::expected<void, std::string> copiar_permisos(const std::filesystem::path&,
                                                 const std::filesystem::path&) {
    return {};
}

void ocultar_archivo(const std::filesystem::path& ruta) {
    auto larga = ruta_larga(ruta);
    DWORD atributos = GetFileAttributesW(larga.c_str());
    if (atributos != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(larga.c_str(), atributos | FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace tavoki
