#pragma once
// El proceso de consola (tavoki-patch): sus argumentos y su salida estándar.
#include <string>
#include <vector>

namespace tavoki {

// Se llama al empezar main. En Windows la consola pasa a UTF-8 y con secuencias de escape, y
// la salida a modo binario: las líneas acaban en "\n" como en Linux.
void preparar_consola();

// Los argumentos del programa en UTF-8 (en Windows, los de la línea de órdenes ancha: los de
// `argv` van en la página de códigos del sistema).
std::vector<std::string> argumentos_utf8(int argc, char** argv);

// La salida estándar es una terminal (y no un archivo o una tubería).
bool salida_es_terminal();

}  // namespace tavoki
