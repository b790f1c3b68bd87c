/*
 * Builds the launcher log's path from LOCALAPPDATA, giving nullopt when the variable is unset,
 * empty or relative; nothing is created on disk.
 */
#include "plataforma/ruta_registro.hpp"

#include <windows.h>

#include <cstdlib>

namespace tavoki {

std::optional<std::filesystem::path> ruta_registro() {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (!local || !*local) return std::nullopt;
    std::filesystem::path base(local);
    if (!base.is_absolute()) return std::nullopt;
    return base / L"TavoKI" / L"logs" / L"launcher.log";
}

}  // namespace tavoki
