#pragma once
// El archivo del registro, que escriben a la vez todos los procesos del usuario (dos
// lanzadores, tavoki-patch). Aquí sólo lo del sistema; cuándo rotar lo decide
// registro_diagnostico.cpp, con el tamaño real del archivo y no con lo que un proceso cree
// haber escrito.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tavoki {

class ArchivoRegistro {
  public:
    ArchivoRegistro() = default;
    ArchivoRegistro(const ArchivoRegistro&) = delete;
    ArchivoRegistro& operator=(const ArchivoRegistro&) = delete;
    ~ArchivoRegistro();

    // Para añadir al final, compartido: los demás pueden leerlo, escribirlo y renombrarlo.
    // false si no se puede (carpeta de sólo lectura, un archivo que es una carpeta, otro
    // programa que lo retiene sin compartirlo).
    bool abrir(const std::filesystem::path& ruta);
    // Entre procesos, por la carpeta del registro: quien lo tiene es el único que añade o
    // rota. Un proceso parado con él no detiene a los demás más de un segundo por línea.
    void bloquear();
    void desbloquear();
    // El tamaño del archivo que la ruta nombra ahora; si otro proceso lo rotó, lo abre antes.
    // Nada si la ruta ya no se puede abrir.
    std::optional<std::uint64_t> tamano_actual();
    // Pasa el archivo a `anterior` (el que hubiera se pierde) y abre uno nuevo con la ruta.
    // false si el sistema no deja renombrarlo: en Windows, otro programa lo tiene abierto sin
    // compartir el borrado.
    bool rotar(const std::filesystem::path& anterior);
    // Una sola escritura al final: dos procesos no mezclan sus líneas.
    bool escribir(std::string_view linea);

  private:
    void cerrar_archivo();
    std::filesystem::path ruta_;
    std::intptr_t archivo_ = -1;  // descriptor en POSIX, HANDLE en Windows
    std::intptr_t cerrojo_ = -1;  // la carpeta abierta en POSIX, un mutex con nombre en Windows
    bool bloqueado_ = false;
};

}  // namespace tavoki
