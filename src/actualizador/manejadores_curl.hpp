#pragma once
// Los manejadores de curl de un cliente, que sus peticiones vuelven a usar. Cada
// curl_easy_perform sobre un manejador nuevo crea y deshace por dentro su propio multi (un
// socketpair, sus fcntl y sigaction, sus cierres): una decena de llamadas al sistema por
// archivo, que en una carpeta de miles de archivos pequeños pesan tanto como la descarga.
#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <vector>

namespace tavoki {

class ManejadoresCurl {
  public:
    struct Devolver {
        ManejadoresCurl* dueno;
        void operator()(CURL* curl) const { dueno->devolver(curl); }
    };
    using Manejador = std::unique_ptr<CURL, Devolver>;

    ManejadoresCurl() = default;
    ManejadoresCurl(const ManejadoresCurl&) = delete;
    ManejadoresCurl& operator=(const ManejadoresCurl&) = delete;
    ~ManejadoresCurl() { vaciar(); }

    // Uno libre, sin ninguna opción puesta, o uno nuevo; nulo si falta memoria. Al soltarlo
    // vuelve aquí sin opciones: nada de lo que apuntaba la petición (cabeceras, raíces, el
    // búfer de error) queda apuntado mientras espera.
    Manejador tomar();
    // Cierra los libres. Antes de soltar el reparto de conexiones al que están unidos.
    void vaciar();

  private:
    void devolver(CURL* curl);

    std::mutex cerrojo_;
    std::vector<CURL*> libres_;
};

}  // namespace tavoki
