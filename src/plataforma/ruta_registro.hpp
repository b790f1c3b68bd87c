#pragma once
// Dónde guarda cada usuario el registro del lanzador: $XDG_STATE_HOME/tavoki/launcher.log
// (~/.local/state/tavoki/) en Linux, %LOCALAPPDATA%\TavoKI\logs\launcher.log en Windows.
#include <filesystem>
#include <optional>

namespace tavoki {

std::optional<std::filesystem::path> ruta_registro();

}  // namespace tavoki
