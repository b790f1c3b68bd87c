#pragma once
// El descriptor de seguridad de un archivo que sólo debe abrir quien lo crea (una clave
// privada).
#include <expected>
#include <string>
#include <vector>

namespace tavoki {

// Un descriptor autorrelativo (un solo bloque, se puede mover) cuya DACL está protegida, sin
// entradas heredadas de la carpeta, y da acceso total sólo al usuario del proceso. El error es
// el texto del sistema operativo.
std::expected<std::vector<unsigned char>, std::string> descriptor_privado();

}  // namespace tavoki
