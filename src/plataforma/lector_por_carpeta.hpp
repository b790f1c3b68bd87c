#pragma once
// Estados y aperturas de muchos archivos seguidos, agrupados por carpeta.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "plataforma/archivo_lectura.hpp"
#include "plataforma/estado_archivo.hpp"

namespace tavoki {

// Da lo mismo que estado_archivo y ArchivoLectura::abrir con la ruta entera, aprovechando que
// el manifiesto agrupa los archivos de cada carpeta. En POSIX, a los archivos de una misma
// carpeta se les pregunta y se les abre por el descriptor de esa carpeta, sin recorrer otra
// vez la ruta entera en el sistema. En Windows, una sola lista de la carpeta da el tamaño y la
// hora de todos sus archivos sin abrir ninguno. Una carpeta que no se puede abrir o listar,
// o un nombre que no está tal cual en la lista, se dejan a la ruta entera.
class LectorPorCarpeta {
  public:
    LectorPorCarpeta();
    LectorPorCarpeta(const LectorPorCarpeta&) = delete;
    LectorPorCarpeta& operator=(const LectorPorCarpeta&) = delete;
    ~LectorPorCarpeta();

    std::expected<EstadoArchivo, std::string> estado_archivo(const std::filesystem::path& ruta);
    std::expected<ArchivoLectura, std::string> abrir(const std::filesystem::path& ruta);

  private:
    struct Listado;  // en Windows, los estados de la última carpeta listada

    std::string carpeta_;            // la carpeta abierta en POSIX, tal como la da la ruta
    std::intptr_t descriptor_ = -1;  // su descriptor
    std::unique_ptr<Listado> listado_;
};

}  // namespace tavoki
