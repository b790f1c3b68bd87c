#pragma once
// Trabajos independientes repartidos entre unos pocos hilos: cada trabajo entero en uno.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace tavoki {

using TrabajoHilo =
    std::function<std::expected<void, std::string>(std::size_t trabajo, unsigned hilo)>;

// Hace los trabajos 0..cuantos-1 con `hilos` hilos (hilo = 0..hilos-1, para que cada uno tenga
// lo suyo). Tras el primer fallo no empieza ningún trabajo más; el error devuelto es el del
// trabajo fallido de menor número. Mientras esperan, el hilo que llama ejecuta `cada_rato`
// cada `periodo`.
std::expected<void, std::string> repartir(std::size_t cuantos, unsigned hilos,
                                          const TrabajoHilo& hacer,
                                          const std::function<void()>& cada_rato,
                                          std::chrono::milliseconds periodo);

// Los núcleos de la máquina, al menos uno.
unsigned hilos_de_la_maquina();

}  // namespace tavoki
