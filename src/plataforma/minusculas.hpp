#pragma once
// Minúsculas de texto UTF-8 según la tabla de Unicode (no sólo ASCII), la misma fuera cual
// fuera el entorno del proceso: en Linux la de C.UTF-8, en Windows la del sistema.
#include <string>
#include <string_view>

namespace tavoki {

// Lo que no es UTF-8 válido sale como U+FFFD.
std::string minusculas(std::string_view utf8);

}  // namespace tavoki
