#pragma once
// Bloques PEM: "-----BEGIN etiqueta-----", el DER en base64, "-----END etiqueta-----".
#include <optional>
#include <string>
#include <string_view>

namespace tavoki {

// El DER del primer bloque con esa etiqueta; lo que haya antes o después no cuenta.
std::optional<std::string> bloque_pem(std::string_view texto, std::string_view etiqueta);

// El bloque, con líneas de 64 caracteres, como lo escribe OpenSSL.
std::string pem(std::string_view etiqueta, std::string_view der);

}  // namespace tavoki
