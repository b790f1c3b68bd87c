#pragma once
// Un archivo que se escribe por trozos (el temporal de una descarga).
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tavoki {

// Un 206 sigue tras lo que el temporal ya tiene; lo demás lo escribe desde el principio.
enum class Apertura { desde_cero, al_final };

// Se cierra al destruirse, sin avisar de fallos: para saberlos, terminar().
class ArchivoEscritura {
  public:
    ArchivoEscritura() = default;
    ArchivoEscritura(const ArchivoEscritura&) = delete;
    ArchivoEscritura& operator=(const ArchivoEscritura&) = delete;
    ~ArchivoEscritura();

    // Cierra el que hubiera abierto. Los errores son el texto del sistema operativo.
    std::expected<void, std::string> abrir(const std::filesystem::path& ruta, Apertura apertura);
    bool abierto() const { return archivo_ != nullptr; }
    std::expected<void, std::string> escribir(std::string_view trozo);
    // Fuerza lo escrito hasta el disco: lo que se renombra después sobrevive a un corte de luz.
    std::expected<void, std::string> volcar();
    // Entrega lo escrito al sistema y cierra, sin forzar la escritura a disco.
    std::expected<void, std::string> terminar();
    // Si el último fallo fue por disco lleno (espacio_disco.hpp): reintentar no lo arregla.
    bool sin_espacio() const { return sin_espacio_; }

  private:
    void cerrar();
    std::string fallo(const std::error_code& error);  // anota sin_espacio_ y da el texto
    void* archivo_ = nullptr;                         // FILE* en POSIX, HANDLE en Windows
    bool sin_espacio_ = false;
};

}  // namespace tavoki
