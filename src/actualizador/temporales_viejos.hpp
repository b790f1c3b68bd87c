#pragma once
// Los temporales de versiones anteriores de un archivo: si el parche siguió adelante mientras
// uno se bajaba, su temporal (con el prefijo de otro digest) ya nunca se reanudará.
#include <filesystem>

namespace tavoki {

// Borra, junto a `destino`, cada temporal suyo de otro digest que `actual` (el nombre de
// ruta_temporal con otros ocho caracteres hexadecimales). Nada más de la carpeta se toca. De
// mejor esfuerzo: lo que no se puede listar o borrar se queda.
void borrar_temporales_viejos(const std::filesystem::path& destino,
                              const std::filesystem::path& actual);

}  // namespace tavoki
