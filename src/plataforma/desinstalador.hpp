#pragma once
// Si en este sistema hay un desinstalador que lee la lista de archivos del juego
// (lista_archivos.hpp): sólo en Windows. En los demás la comprobación no la escribe.
namespace tavoki {

extern const bool hay_desinstalador;

}  // namespace tavoki
