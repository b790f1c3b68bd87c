#pragma once
// Un programa de verdad por el intérprete de órdenes, con sus dos salidas por separado.
#include <string>

namespace tavoki::prueba {

struct SalidaOrden {
    int codigo;         // el estado de salida; -1 si no terminó por sí mismo
    std::string texto;  // salida estándar
    std::string errores;
};

// `orden` no debe redirigir su salida de errores: se recoge aparte.
SalidaOrden ejecutar_orden(const std::string& orden);

#ifdef TAVOKI_PATCH
// tavoki-patch con `argumentos`, ya citados para el intérprete.
inline SalidaOrden ejecutar(const std::string& argumentos) {
    return ejecutar_orden(std::string(TAVOKI_PATCH) + " " + argumentos);
}
#endif

}  // namespace tavoki::prueba
