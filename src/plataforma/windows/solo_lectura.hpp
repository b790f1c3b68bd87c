#pragma once
// El atributo de sólo lectura de Windows, que impide reemplazar un archivo.
#include <string>

namespace tavoki {

// Quita FILE_ATTRIBUTE_READONLY del archivo `ruta` (ya en forma larga) y deja los demás
// atributos. Sin él, sin archivo o en una carpeta, no hace nada. false si no se pudo quitar.
bool quitar_solo_lectura(const std::wstring& ruta);

}  // namespace tavoki
