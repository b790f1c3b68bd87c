#pragma once
// Los nombres de una carpeta, para recorrerla.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "plataforma/ruta_texto.hpp"

namespace tavoki {

// Qué carpeta es, más allá del nombre por el que se llegó: el dispositivo y el nodo en
// POSIX, el número de serie del volumen y el índice del archivo en Windows.
struct IdentidadCarpeta {
    std::uint64_t volumen = 0;
    std::uint64_t indice = 0;
    bool operator==(const IdentidadCarpeta&) const = default;
};

// Lo que el recorrido hace con una carpeta mientras se lista.
class VisitaCarpeta {
  public:
    // Antes de los nombres; false deja la carpeta sin listar (un ciclo de enlaces).
    virtual bool entrar(const IdentidadCarpeta& identidad) = 0;
    // Cada nombre salvo "." y "..", tal como lo da el sistema. `es_carpeta` a través de enlaces (y
    // uniones): un enlace roto o lo que no se puede examinar no es carpeta.
    virtual void nombre(NombreSistema nombre, bool es_carpeta) = 0;

  protected:
    ~VisitaCarpeta() = default;
};

// false si la carpeta no se puede abrir. Un fallo a mitad de la lista la acaba con lo ya
// entregado. La carpeta se cierra antes de volver: quien baja a sus subcarpetas después no
// gasta un descriptor por nivel.
bool listar_carpeta(const std::filesystem::path& carpeta, VisitaCarpeta& visita);

}  // namespace tavoki
