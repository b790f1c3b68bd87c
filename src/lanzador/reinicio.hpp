#pragma once
// Tras una actualización que sustituyó el ejecutable del lanzador o su cargador: el lanzador
// nuevo arranca y éste acaba.
#include <memory>
#include <string>

#include "plataforma/aplicacion.hpp"

namespace tavoki {

// Si la actualización que acaba de terminar bien sustituyó alguno de los archivos en uso:
// espera 1,5 s (la página muestra el final), arranca el ejecutable nuevo desde la carpeta del
// cliente `dir`, sin argumentos, y sale con 0. Si no arranca, el lanzador sigue abierto y el
// siguiente arranque ya es el nuevo. Bloquea: va en el hilo de la actualización.
void reiniciar_si_sustituido(const std::string& dir, const std::shared_ptr<Aplicacion>& aplicacion);

}  // namespace tavoki
