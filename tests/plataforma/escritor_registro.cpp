// Sólo para las pruebas del registro: un proceso que escribe líneas numeradas en el registro a
// la vez que otro, como dos lanzadores abiertos a la vez.
//   escritor_registro RUTA TOPE ETIQUETA LINEAS
// Tras abrir el registro deja RUTA.ETIQUETA.listo y espera a que exista RUTA.salida, para que
// los dos escritores empiecen juntos aunque tarden distinto en arrancar.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "plataforma/registro_diagnostico.hpp"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    std::filesystem::path ruta = argv[1];
    std::string etiqueta = argv[3];
    int lineas = std::stoi(argv[4]);
    if (!tavoki::abrir_registro({.archivo = ruta, .tamano_maximo = std::stoull(argv[2])})) return 3;
    std::ofstream(ruta.string() + "." + etiqueta + ".listo").put('\n');
    auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(ruta.string() + ".salida")) {
        if (std::chrono::steady_clock::now() > limite) return 4;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < lineas; ++i) {
        tavoki::registrar_info(etiqueta + " line " + std::to_string(i) + " " +
                               std::string(60, '.'));
        // Al paso de un lanzador, no de un bucle: los dos escritores se alternan de principio
        // a fin aunque uno se quede un momento sin procesador.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}
