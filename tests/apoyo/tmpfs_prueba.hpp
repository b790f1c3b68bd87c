#pragma once
// Un disco pequeño de verdad para las pruebas de disco lleno (sólo Linux; hace falta ser root:
// sin poder montarlo, montado() es false y la prueba se salta).
#include <sys/mount.h>

#include <filesystem>
#include <string>

#include "apoyo/carpeta_temporal.hpp"

namespace tavoki::prueba {

// Un tmpfs de `megas` MiB sobre una carpeta temporal; se desmonta al terminar.
class Tmpfs {
  public:
    explicit Tmpfs(int megas) {
        auto opciones = "size=" + std::to_string(megas) + "m";
        montado_ = ::mount("tmpfs", carpeta_.texto().c_str(), "tmpfs", 0, opciones.c_str()) == 0;
    }
    ~Tmpfs() {
        if (montado_) ::umount2(carpeta_.texto().c_str(), MNT_DETACH);
    }
    bool montado() const { return montado_; }
    const std::filesystem::path& ruta() const { return carpeta_.ruta(); }
    bool remontar(const std::string& opciones, unsigned long banderas = 0) {
        return ::mount("tmpfs", carpeta_.texto().c_str(), "tmpfs", MS_REMOUNT | banderas,
                       opciones.c_str()) == 0;
    }

  private:
    CarpetaTemporal carpeta_;
    bool montado_ = false;
};

}  // namespace tavoki::prueba
