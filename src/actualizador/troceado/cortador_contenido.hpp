#pragma once
// Cortes definidos por el contenido (estilo FastCDC, con normalización): los mismos bytes dan
// los mismos cortes dondequiera que estén en el archivo, así que un cambio sólo mueve los
// trozos a su alrededor.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavoki {

// Se le da el archivo en bloques de cualquier tamaño, en orden; la memoria no crece con él.
class CortadorContenido {
  public:
    struct Paso {
        std::size_t consumidos;  // bytes del bloque que pertenecen al trozo abierto
        bool corte;              // el trozo termina tras ellos
    };
    // Consume el bloque hasta el siguiente corte o hasta su final. Quien llama vuelve a llamar
    // con el resto del bloque mientras quede algo.
    Paso avanzar(std::span<const unsigned char> bloque);
    // Bytes del trozo abierto: al final de los datos, si no es cero, son el último trozo.
    std::uint32_t pendiente() const { return largo_; }

  private:
    std::uint64_t huella_ = 0;
    std::uint32_t largo_ = 0;
};

// Los largos de los trozos de un búfer entero, en orden (ninguno para un búfer vacío).
std::vector<std::uint32_t> cortar(std::span<const unsigned char> datos);

}  // namespace tavoki
