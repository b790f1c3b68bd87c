#pragma once
// ".tavo-files.txt": los archivos que lista el último manifiesto comprobado, en la forma que lee
// el desinstalador de Windows (NSIS no lee JSON ni UTF-8): UTF-16LE con BOM, una línea por
// ruta relativa con "\" y CRLF. Tras cada archivo, el patrón de sus temporales de descarga
// (con "?"); al final, sus carpetas, las más hondas primero y acabadas en "\".
#include <filesystem>
#include <string>
#include <string_view>

#include "actualizador/registros.hpp"

namespace tavoki {

inline constexpr const char* nombre_lista_archivos = ".tavo-files.txt";
inline constexpr const char* nombre_lista_archivos_temporal = ".tavo-files.txt.tmp";

// El texto de la lista, ya en UTF-16LE. Un `path` que Windows no puede tener como archivo
// dentro de la carpeta (un segmento "..", caracteres que Windows no admite, "?" y "*" que el
// desinstalador tomaría por comodines, un segmento acabado en "." o " ", que Windows recorta)
// o más largo que `largo_maximo_ruta` no entra: el desinstalador no lo borra.
std::string texto_lista_archivos(const Manifiesto& manifiesto);

// En unidades UTF-16: con la carpeta de instalación y "\\?\" delante cabe en las cadenas de
// 1024 caracteres del desinstalador.
inline constexpr std::size_t largo_maximo_ruta = 700;

// Escribe la lista en la carpeta (temporal y renombrado) si ha cambiado, sólo donde hay un
// desinstalador que la lee (Windows). De mejor esfuerzo, como la caché: un fallo sólo deja la
// lista anterior.
void guardar_lista_archivos(const std::filesystem::path& carpeta, const Manifiesto& manifiesto);

}  // namespace tavoki
