#pragma once
// La versión del runtime de WebView2 en el registro, si el cargador sabe decirla.
#include <windows.h>

namespace tavoki {

void registrar_version_runtime(HMODULE cargador);

}  // namespace tavoki
