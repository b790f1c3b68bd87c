#pragma once
// Apoyo de los objetivos de libFuzzer: una propiedad rota aborta con su explicación.
#include <cstdio>
#include <cstdlib>

#define EXIGIR(condicion, explicacion)                                                  \
    do {                                                                                \
        if (!(condicion)) {                                                             \
            std::fprintf(stderr, "propiedad rota: %s (%s)\n", explicacion, #condicion); \
            std::abort();                                                               \
        }                                                                               \
    } while (0)
