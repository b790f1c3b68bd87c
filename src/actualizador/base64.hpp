#pragma once
// Base64 (RFC 4648, con relleno), el de los archivos PEM.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavoki {

std::string base64(std::span<const unsigned char> bytes);

// Estricto salvo por los espacios y saltos de línea, que se saltan: nada si sobra o falta algo.
std::optional<std::string> desde_base64(std::string_view texto);

}  // namespace tavoki
