#pragma once
// El proceso en marcha y el arranque de otros programas.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavoki {

std::optional<std::filesystem::path> ruta_ejecutable();

enum class TipoArranque { iniciado, sin_memoria, no_encontrado, acceso_denegado, otro };

struct Arranque {
    TipoArranque tipo;
    // El valor del sistema, para el mensaje de "otro"; del tamaño de un puntero, como el
    // resultado de ShellExecuteW.
    std::intptr_t codigo;
};

// Inicia `programa` con `carpeta` como carpeta de trabajo, sin argumentos y con ventana
// normal (en Windows, elevado con "runas"). No espera al programa.
Arranque iniciar_programa(const std::filesystem::path& programa,
                          const std::filesystem::path& carpeta);

}  // namespace tavoki
