#pragma once
// Los códigos de estado HTTP con su frase estándar, como los nombran los mensajes de fallo.
#include <optional>
#include <string>
#include <string_view>

namespace tavoki {

// "Not Found" para 404; nada para un código sin frase estándar.
std::optional<std::string_view> frase_http(long codigo);

// "404 Not Found"; "599 <unknown status code>" para un código sin frase estándar.
std::string codigo_con_frase(long codigo);

}  // namespace tavoki
