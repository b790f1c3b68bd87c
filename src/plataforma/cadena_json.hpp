#pragma once
// Una cadena JSON: entre comillas, con los escapes estándar, lo que no es ASCII tal cual en
// UTF-8 y cada parte que no es UTF-8 válido como U+FFFD. Todo texto que sale en JSON (a la
// página, a la consola, a la caché) pasa por aquí: un nombre de archivo con bytes extraños no
// debe impedir la respuesta.
#include <string>
#include <string_view>

namespace tavoki {

std::string cadena_json(std::string_view texto);
// Lo mismo, añadido al final de `salida`.
void escribir_cadena_json(std::string& salida, std::string_view texto);

}  // namespace tavoki
