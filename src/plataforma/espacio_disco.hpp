#pragma once
// El sitio libre de un volumen y qué fallos del sistema quieren decir "disco lleno".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace tavoki {

// Bytes que el usuario actual puede escribir aún en el volumen de `carpeta` (las cuotas
// incluidas). Nada si el sistema no lo dice.
std::optional<std::uint64_t> espacio_libre(const std::filesystem::path& carpeta);

// POSIX: ENOSPC y EDQUOT; Windows: 112 (disco lleno) y 39 (el disco de ese manejador, lleno).
bool es_disco_lleno(const std::error_code& error);

}  // namespace tavoki
