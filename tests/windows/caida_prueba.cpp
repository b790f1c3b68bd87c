// Sólo para la prueba del minivolcado: un programa que se cae adrede con el registro y el
// volcado preparados como en el lanzador. Nunca va en una entrega.
#include <cstdio>

#include "plataforma/registro_diagnostico.hpp"
#include "plataforma/ruta_registro.hpp"
#include "plataforma/volcado_fallo.hpp"

int main() {
    tavoki::abrir_registro({.archivo = tavoki::ruta_registro()});
    tavoki::preparar_volcado_fallo();
    tavoki::registrar_info("about to crash");
    volatile int* nulo = nullptr;
    *nulo = 1;
    return 0;
}
