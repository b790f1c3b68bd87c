#pragma once
// UTF-8: lectura punto a punto y reparación de texto de fuera (nombres de archivo, rutas y
// textos del sistema), para que lo que llega a la página y al JSON sea siempre UTF-8 válido.
#include <cstddef>
#include <string>
#include <string_view>

namespace tavoki {

// Un paso de lectura: el punto de código y cuántos bytes ocupa, o, si no es válido, cuántos
// bytes forman el mayor principio válido de una secuencia (al menos uno), que se cambian por
// un único U+FFFD como hace la práctica recomendada de Unicode.
struct PasoUtf8 {
    char32_t punto = 0;
    std::size_t largo = 1;
    bool valido = false;
};

// `i` < bytes.size().
PasoUtf8 leer_paso_utf8(std::string_view bytes, std::size_t i);

void anadir_punto_utf8(std::string& salida, char32_t punto);

// Recorre el texto punto a punto; lo inválido llega como U+FFFD.
template <class Funcion>
void por_cada_punto(std::string_view bytes, Funcion&& funcion) {
    for (std::size_t i = 0; i < bytes.size();) {
        PasoUtf8 paso = leer_paso_utf8(bytes, i);
        funcion(paso.valido ? paso.punto : U'\uFFFD');
        i += paso.largo;
    }
}

// Cada parte que no es UTF-8 válido pasa a U+FFFD.
std::string utf8_reparado(std::string_view bytes);
void anadir_utf8_reparado(std::string& salida, std::string_view bytes);

// Los primeros `n` caracteres de `texto`, sin partir un carácter ni pasar del final: cuenta
// los bytes que no son de continuación, así que tampoco un texto inválido se desborda.
std::string primeros_caracteres(std::string_view texto, std::size_t n);

}  // namespace tavoki
