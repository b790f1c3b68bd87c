#pragma once
// Qué `path` de manifiesto se puede instalar: las negativas del lanzador (las de archivo_local,
// en cualquier sistema) y los nombres que Windows no puede guardar, que `publish` rechaza además
// porque los jugadores están en Windows.
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/separadores.hpp"

namespace tavoki {

// Llama a `visitar(segmento, es_el_primero)` con cada segmento; para y devuelve false en cuanto
// `visitar` lo hace.
template <class Visitar>
bool cada_segmento(std::string_view path, Separadores separadores, Visitar&& visitar) {
    bool con_barra_invertida = separadores == Separadores::barra_y_barra_invertida;
    std::size_t inicio = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || (con_barra_invertida && path[i] == '\\')) {
            if (!visitar(path.substr(inicio, i - inicio), inicio == 0)) return false;
            inicio = i + 1;
        }
    }
    return true;
}

// Por qué el lanzador no instala `path` con esos separadores: vacío, con un separador delante,
// con un byte nulo, con un segmento "..", con ":" en el primer segmento. Nada si lo instala. Sin
// reservar memoria: va una vez por archivo en cada comprobación. En Windows archivo_local
// rechaza además lo que el sistema lee como unidad a mitad de camino ("a/C:b"), que aquí ya
// cubre ":" en rechazo_de_windows.
std::optional<std::string_view> rechazo_del_lanzador(std::string_view path,
                                                     Separadores separadores);

// Caracteres que Windows no admite en un nombre: de control, <>:"|?*.
bool prohibido_en_windows(char32_t punto);

// Windows quita el "." o el blanco del final de un nombre: "a." abre "a".
bool recortado_en_windows(std::string_view segmento);

// Las unidades UTF-16 que ocupa un nombre en Windows y en NTFS (como mucho 255).
inline constexpr std::size_t largo_maximo_nombre = 255;

// Por qué Windows no puede guardar `path` como archivo de la carpeta del cliente, separando
// también por "\": un carácter prohibido, un nombre que recorta, un dispositivo (CON, NUL.txt,
// COM¹...), un nombre de más de 255 unidades UTF-16 (el del archivo, con la terminación del
// temporal de su descarga, que se escribe a su lado). Nada si puede. La ruta entera no tiene
// más tope: el lanzador escribe con "\\?\" (plataforma/windows/ruta_larga.hpp).
std::optional<std::string> rechazo_de_windows(std::string_view path);

}  // namespace tavoki
