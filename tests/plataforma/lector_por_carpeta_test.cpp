// Sólo Windows: la lista de la carpeta se cierra aunque una inserción lance a mitad.
#ifdef _WIN32
#include "plataforma/lector_por_carpeta.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <new>
#include <string>

#include "apoyo/carpeta_temporal.hpp"

namespace {

// Cuántas asignaciones más se conceden antes de lanzar std::bad_alloc; -1: todas.
long concedidas = -1;

}  // namespace

void* operator new(std::size_t tamano) {
    if (concedidas == 0) throw std::bad_alloc();
    if (concedidas > 0) --concedidas;
    if (void* memoria = std::malloc(tamano ? tamano : 1)) return memoria;
    throw std::bad_alloc();
}
void operator delete(void* memoria) noexcept {
    std::free(memoria);
}
void operator delete(void* memoria, std::size_t) noexcept {
    std::free(memoria);
}

namespace tavoki {
namespace {

// El asa que el sistema daría ahora. Wine da la libre más baja y Windows la última liberada:
// un asa que se queda abierta por el camino hace que la siguiente sea otra.
HANDLE siguiente_asa() {
    HANDLE evento = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(evento);
    return evento;
}

// Se deja fallar cada asignación por turno, también las de las inserciones en la lista.
TEST(LectorPorCarpeta, closes_the_folder_listing_when_an_allocation_throws) {
    prueba::CarpetaTemporal carpeta;
    for (const char* nombre : {"data/primer-archivo.bin", "data/segundo-archivo.bin"})
        carpeta.escribir(nombre, "x");
    auto ruta = carpeta.ruta() / "data" / "primer-archivo.bin";
    // Lo que el sistema abre una sola vez, la primera (bibliotecas, el desenrollado de una
    // excepción), queda abierto antes de empezar a contar.
    try {
        LectorPorCarpeta lector;
        ASSERT_TRUE(lector.estado_archivo(ruta).has_value());
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    int lanzadas = 0;
    for (long permitidas = 0;; ++permitidas) {
        LectorPorCarpeta lector;
        HANDLE antes = siguiente_asa();
        bool lanzo = false;
        concedidas = permitidas;
        try {
            (void)lector.estado_archivo(ruta);
        } catch (const std::bad_alloc&) {
            lanzo = true;
        }
        concedidas = -1;
        EXPECT_EQ(siguiente_asa(), antes)
            << "a handle stayed open after " << permitidas << " allocations";
        if (!lanzo) break;
        ++lanzadas;
    }
    EXPECT_GT(lanzadas, 0);
}

}  // namespace
}  // namespace tavoki
#endif
