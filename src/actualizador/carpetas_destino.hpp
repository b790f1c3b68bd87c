#pragma once
// Las carpetas en las que escribe una actualización. Cada una se crea y se lista una sola vez
// por ejecución: listarla en cada descarga costaba, en una carpeta de n archivos, n² nombres.
// La lista busca los temporales de otras versiones de un archivo: si el parche siguió adelante
// mientras uno se bajaba, su temporal (con el prefijo de otro digest) ya nunca se reanudará.
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavoki {

class CarpetasDestino {
  public:
    // Deja creada la carpeta de `destino` y borra, junto a él, cada temporal suyo de otro
    // digest que `actual` (el nombre de ruta_temporal con otros ocho caracteres hexadecimales).
    // Nada más de la carpeta se toca. El borrado es de mejor esfuerzo: lo que no se puede listar
    // o borrar se queda. El error es el de crear la carpeta.
    std::expected<void, std::string> preparar(const std::filesystem::path& destino,
                                              const std::filesystem::path& actual);

  private:
    using Nombre = std::filesystem::path::string_type;
    // De cada carpeta ya preparada, sus temporales por el nombre sin prefijo ni sufijo
    // ("pack.dat." para "pack.dat.0a1b2c3d.part").
    using Temporales = std::unordered_map<Nombre, std::vector<Nombre>>;

    std::mutex cerrojo_;  // las descargas de una actualización preparan a la vez
    std::unordered_map<Nombre, Temporales> carpetas_;
};

}  // namespace tavoki
