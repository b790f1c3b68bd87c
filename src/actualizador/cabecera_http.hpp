#pragma once
// Lectura de una línea de cabecera HTTP tal como libcurl la entrega (con su fin de línea).
#include <string>
#include <string_view>

namespace tavoki {

// Si la línea empieza por `prefijo` (en minúsculas, p. ej. "etag:") sin mirar mayúsculas.
bool empieza_sin_mayusculas(std::string_view linea, std::string_view prefijo);

// El texto sin los blancos ni el fin de línea de los lados.
std::string sin_blancos(std::string_view texto);

}  // namespace tavoki
