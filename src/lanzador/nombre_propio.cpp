/*
 * Lower-cases the running executable's file name and keeps it in a function-local static, so a
 * failed lookup is remembered as well.
 */
#include "lanzador/nombre_propio.hpp"

#include "plataforma/minusculas.hpp"
#include "plataforma/proceso.hpp"
#include "plataforma/ruta_texto.hpp"

namespace tavoki {

const std::optional<std::string>& nombre_propio() {
    static const std::optional<std::string> nombre = []() -> std::optional<std::string> {
        auto ruta = ruta_ejecutable();
        if (!ruta) return std::nullopt;
        return minusculas(texto_desde_ruta(ruta->filename()));
    }();
    return nombre;
}

}  // namespace tavoki
