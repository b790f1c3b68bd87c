#pragma once
// La causa real de una petición fallida, en pocas palabras, para el registro y `doctor`: el
// jugador ve "error sending request for url (…)", quien da soporte necesita saber por qué.
#include <curl/curl.h>

#include <string>
#include <string_view>

namespace tavoki {

// "connection refused", "host name not resolved", "unknown authority", "certificate expired",
// "name mismatch", "proxy refused the tunnel", "timed out"… o el texto de curl si no encaja.
std::string causa_fallo(CURLcode codigo, std::string_view texto_error);

}  // namespace tavoki
