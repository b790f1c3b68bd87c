/*
 * Reports how many bytes the caller may still write in a folder, and recognises the errors that
 * mean a full disk.
 */
#include "plataforma/espacio_disco.hpp"

#include <windows.h>

#include "plataforma/windows/ruta_larga.hpp"

namespace tavoki {

std::optional<std::uint64_t> espacio_libre(const std::filesystem::path& carpeta) {
    // Lo disponible para quien llama: descuenta su cuota, como ENOSPC/EDQUOT en POSIX.
    ULARGE_INTEGER disponibles{};
    std::wstring ruta = ruta_larga(carpeta);
    // GetDiskFreeSpaceExW requires the trailing backslash when the path is a network share.
    if (!ruta.empty() && ruta.back() != L'\\') ruta += L'\\';
    if (!GetDiskFreeSpaceExW(ruta.c_str(), &disponibles, nullptr, nullptr)) return std::nullopt;
    return disponibles.QuadPart;
}

bool es_disco_lleno(const std::error_code& error) {
    // The same number means something else in another category, so only Win32 codes are compared.
    if (error.category() != std::system_category()) return false;
    return error.value() == ERROR_DISK_FULL || error.value() == ERROR_HANDLE_DISK_FULL;
}

}  // namespace tavoki
