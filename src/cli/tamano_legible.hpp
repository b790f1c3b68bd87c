#pragma once
// Un número de bytes escrito como lo lee un jugador: B, KB, MB o GB.
#include <cstdint>
#include <string>

namespace tavoki {

// Con las mismas reglas que la página: un mismo tamaño se lee igual en la ventana y en
// tavoki-patch.
std::string tamano_legible(std::uint64_t bytes);

}  // namespace tavoki
