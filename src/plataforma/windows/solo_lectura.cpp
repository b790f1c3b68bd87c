#include "plataforma/windows/solo_lectura.hpp"

#include <windows.h>

namespace tavoki {

bool quitar_solo_lectura(const std::wstring& ruta) {
    DWORD atributos = GetFileAttributesW(ruta.c_str());
    // En una carpeta el atributo no protege nada (marca una carpeta personalizada): se deja.
    if (atributos == INVALID_FILE_ATTRIBUTES || !(atributos & FILE_ATTRIBUTE_READONLY) ||
        (atributos & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    return SetFileAttributesW(ruta.c_str(), atributos & ~DWORD{FILE_ATTRIBUTE_READONLY});
}

}  // namespace tavoki
