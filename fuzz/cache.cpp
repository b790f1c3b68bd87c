// Lector del índice local: todo o nada. O devuelve el mapa entero (cada miembro del objeto,
// el último si se repite, y vuelve igual tras escribirlo y leerlo) o uno vacío.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "actualizador/cache.hpp"
#include "comun.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    std::string_view bytes(reinterpret_cast<const char*>(datos), largo);
    auto cache = tavoki::leer_cache(bytes);
    if (cache.empty()) return 0;

    // La referencia: el mismo texto leído por nlohmann, miembro a miembro.
    auto valor = nlohmann::json::parse(bytes, nullptr, false);
    EXIGIR(!valor.is_discarded() && valor.is_object(), "índice aceptado que no es un objeto JSON");
    EXIGIR(valor.size() == cache.size(), "índice aceptado a medias");
    for (const auto& [clave, entrada] : valor.items()) {
        const auto* hallado = cache.buscar(clave);
        EXIGIR(hallado != nullptr, "miembro perdido");
        EXIGIR(entrada.is_array() && entrada.size() == 3, "miembro de forma extraña aceptado");
        EXIGIR(entrada[0].is_number_unsigned(), "tamaño que no es entero sin signo");
        EXIGIR(entrada[0].get<std::uint64_t>() == hallado->estado.tamano, "tamaño cambiado");
        EXIGIR(entrada[2].is_string() && entrada[2].get<std::string>() == hallado->digest,
               "digest cambiado");
    }

    auto texto = tavoki::escribir_cache(cache);
    EXIGIR(tavoki::leer_cache(texto) == cache, "índice escrito que se lee distinto");
    return 0;
}
