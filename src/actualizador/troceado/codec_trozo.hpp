#pragma once
// Cada trozo es un marco zstd independiente: se puede pedir, descomprimir y comprobar solo.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "actualizador/troceado/indice_troceado.hpp"

namespace tavoki {

// Nivel de zstd de los trozos publicados (docs/design.md dice por qué éste).
inline constexpr int nivel_compresion_trozos = 15;

// Guarda el contexto de zstd entre trozos: crearlo por trozo cuesta más que comprimir uno
// pequeño. Uno por hilo.
class CompresorTrozos {
  public:
    explicit CompresorTrozos(int nivel = nivel_compresion_trozos);
    CompresorTrozos(const CompresorTrozos&) = delete;
    CompresorTrozos& operator=(const CompresorTrozos&) = delete;
    ~CompresorTrozos();

    // Añade a `salida` el marco de `claro` (con su largo declarado y sin suma de comprobación:
    // el id ya la hace) y devuelve su largo.
    std::expected<std::uint32_t, std::string> comprimir(std::span<const unsigned char> claro,
                                                        std::vector<unsigned char>& salida);

  private:
    void* contexto_;  // ZSTD_CCtx*
    int nivel_;
};

class DescompresorTrozos {
  public:
    DescompresorTrozos();
    DescompresorTrozos(const DescompresorTrozos&) = delete;
    DescompresorTrozos& operator=(const DescompresorTrozos&) = delete;
    ~DescompresorTrozos();

    // Descomprime el marco del trozo `numero` en los primeros trozo.largo_claro bytes de
    // `destino` y comprueba su id. Nunca escribe más allá de ese largo: un marco que daría más
    // (una bomba), menos, con bytes detrás o que no es zstd se rechaza.
    std::expected<void, std::string> descomprimir(std::uint64_t numero, const TrozoIndice& trozo,
                                                  std::span<const unsigned char> marco,
                                                  std::span<unsigned char> destino);

  private:
    void* contexto_;  // ZSTD_DCtx*
};

}  // namespace tavoki
