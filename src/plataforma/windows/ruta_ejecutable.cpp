#include <windows.h>

#include <string>

#include "plataforma/proceso.hpp"

namespace tavoki {

std::optional<std::filesystem::path> ruta_ejecutable() {
    // Las rutas largas no caben en MAX_PATH: se agranda hasta que la copia no se trunca.
    std::wstring ruta(MAX_PATH, L'\0');
    for (;;) {
        DWORD largo = GetModuleFileNameW(nullptr, ruta.data(), static_cast<DWORD>(ruta.size()));
        if (largo == 0) return std::nullopt;
        if (largo < ruta.size()) {
            ruta.resize(largo);
            return std::filesystem::path(ruta);
        }
        if (ruta.size() >= 32768) return std::nullopt;
        ruta.resize(ruta.size() * 2);
    }
}

}  // namespace tavoki
