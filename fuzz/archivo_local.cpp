// De `path` a archivo local: todo lo aceptado cae dentro de la carpeta, también tal como lo
// ve el sistema (la ruta se corta en el primer byte nulo).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "actualizador/carpeta.hpp"
#include "comun.hpp"

namespace {

bool dentro(const std::filesystem::path& ruta, const std::string& carpeta) {
    auto normal = ruta.lexically_normal().generic_string();
    return normal == carpeta || normal.starts_with(carpeta + "/");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    std::string_view path(reinterpret_cast<const char*>(datos), largo);
    const std::string carpeta = "/juego/cliente";
    using tavoki::Separadores;
    for (Separadores separadores :
         {Separadores::solo_barra, Separadores::barra_y_barra_invertida}) {
        auto local = tavoki::archivo_local(carpeta, path, separadores);
        if (!local) {
            EXIGIR(local.error().find("invalid path") != std::string::npos,
                   "rechazo sin explicación");
            continue;
        }
        EXIGIR(dentro(*local, carpeta), "path aceptado fuera de la carpeta");
        EXIGIR(dentro(std::filesystem::path(std::string(local->c_str())), carpeta),
               "path aceptado que el sistema vería fuera de la carpeta");
    }
    return 0;
}
