#pragma once
// Estados y aperturas de muchos archivos seguidos, agrupados por carpeta.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "plataforma/archivo_lectura.hpp"
#include "plataforma/estado_archivo.hpp"

namespace tavoki {

// Da lo mismo que estado_archivo y ArchivoLectura::abrir con la ruta entera. En POSIX, a los
// archivos de una misma carpeta se les pregunta y se les abre por el descriptor de esa
// carpeta, sin recorrer otra vez la ruta entera en el sistema (el manifiesto agrupa los
// archivos de cada carpeta); una carpeta que no se puede abrir se deja a la ruta entera.
class LectorPorCarpeta {
  public:
    LectorPorCarpeta() = default;
    LectorPorCarpeta(const LectorPorCarpeta&) = delete;
    LectorPorCarpeta& operator=(const LectorPorCarpeta&) = delete;
    ~LectorPorCarpeta();

    std::expected<EstadoArchivo, std::string> estado_archivo(const std::filesystem::path& ruta);
    std::expected<ArchivoLectura, std::string> abrir(const std::filesystem::path& ruta);

  private:
    std::string carpeta_;            // la carpeta abierta, tal como la da la ruta
    std::intptr_t descriptor_ = -1;  // su descriptor en POSIX; sin uso en Windows
};

}  // namespace tavoki
