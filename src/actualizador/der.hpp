#pragma once
// Lo poco de DER que usan las claves y firmas P-256: lectura estricta elemento a elemento y
// escritura de elementos cortos.
#include <optional>
#include <string>
#include <string_view>

namespace tavoki::der {

enum Etiqueta : unsigned char {
    entero = 0x02,
    cadena_bits = 0x03,
    cadena_octetos = 0x04,
    oid = 0x06,
    secuencia = 0x30,
    contexto_0 = 0xa0,
    contexto_1 = 0xa1,
};

// Lee elementos uno tras otro; sólo longitudes en su forma mínima, de hasta 0xffff bytes.
struct Lector {
    std::string_view resto;

    // El contenido del siguiente elemento, si lleva esa etiqueta y cabe entero en lo que queda.
    std::optional<std::string_view> leer(Etiqueta etiqueta);
    bool leer_igual(Etiqueta etiqueta, std::string_view esperado);
    bool mira(Etiqueta etiqueta) const;  // si el siguiente lleva esa etiqueta, sin leerlo
};

// Un elemento con su cabecera; el contenido ocupa menos de 256 bytes (el de cualquier clave o
// firma P-256).
std::string elemento(Etiqueta etiqueta, std::string_view contenido);

}  // namespace tavoki::der
