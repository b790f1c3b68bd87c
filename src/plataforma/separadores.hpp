#pragma once
// Qué separa los segmentos de una ruta escrita con "/" (la del manifiesto) en este sistema.
namespace tavoki {

// "/" siempre; "\" sólo en Windows (en Linux es un carácter más del nombre).
enum class Separadores { solo_barra, barra_y_barra_invertida };

extern const Separadores separadores_del_sistema;

}  // namespace tavoki
