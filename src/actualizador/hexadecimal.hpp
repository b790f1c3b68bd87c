#pragma once
// Bytes escritos en hexadecimal, dos dígitos por byte: digests en minúsculas, los escapes
// "%XX" de las URL en mayúsculas.
#include <span>
#include <string>
#include <string_view>

namespace tavoki {

enum class LetrasHex { minusculas, mayusculas };

void anadir_hexadecimal(std::string& salida, std::span<const unsigned char> bytes,
                        LetrasHex letras = LetrasHex::minusculas);

std::string hexadecimal(std::span<const unsigned char> bytes);  // en minúsculas

// Si `texto` es un SHA-256 como los escribe hexadecimal(): 64 cifras en minúscula.
bool es_digest_hex(std::string_view texto);

}  // namespace tavoki
