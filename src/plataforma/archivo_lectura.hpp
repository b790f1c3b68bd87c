#pragma once
// Un archivo abierto para leerlo entero de principio a fin (el digest).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "plataforma/estado_archivo.hpp"

namespace tavoki {

class ArchivoLectura {
  public:
    // El error es el texto del sistema operativo.
    static std::expected<ArchivoLectura, std::string> abrir(const std::filesystem::path& ruta);

    ArchivoLectura(ArchivoLectura&& otro) noexcept;
    ArchivoLectura& operator=(ArchivoLectura&& otro) noexcept;
    ~ArchivoLectura();

    // El del archivo abierto, no el de lo que haya ahora en su ruta.
    std::expected<EstadoArchivo, std::string> estado() const;
    // Cuántos bytes dejó en `destino`; 0 al final del archivo.
    std::expected<std::size_t, std::string> leer(std::span<unsigned char> destino);

  private:
    friend class LectorPorCarpeta;
    explicit ArchivoLectura(std::intptr_t manejador) : manejador_(manejador) {}
    // El descriptor de POSIX o el HANDLE de Windows; -1 si no hay ninguno.
    std::intptr_t manejador_ = -1;
};

// El archivo entero, para los pequeños (un manifiesto, un estado): uno de más de `limite` bytes
// es un error, como los del sistema operativo.
std::expected<std::string, std::string> leer_entero(const std::filesystem::path& ruta,
                                                    std::size_t limite);

}  // namespace tavoki
