#pragma once
// Carpeta temporal real que se borra al terminar la prueba.
#include <filesystem>
#include <string>
#include <string_view>

namespace tavoki::prueba {

class CarpetaTemporal {
  public:
    CarpetaTemporal();
    ~CarpetaTemporal();
    CarpetaTemporal(const CarpetaTemporal&) = delete;
    CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;

    const std::filesystem::path& ruta() const { return ruta_; }
    // En UTF-8, como la página y el manifiesto.
    std::string texto() const;
    // Escribe `contenido` en ruta()/relativa (UTF-8), creando las carpetas.
    std::filesystem::path escribir(std::string_view relativa, std::string_view contenido) const;
    std::string leer(std::string_view relativa) const;

  private:
    std::filesystem::path ruta_;
};

std::string sha256_hex(std::string_view datos);

}  // namespace tavoki::prueba
