// Lector del plan: lo que acepta se escribe y se vuelve a leer igual.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "actualizador/escritor_registros.hpp"
#include "actualizador/lector_plan.hpp"
#include "comun.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    std::string_view bytes(reinterpret_cast<const char*>(datos), largo);
    auto valor = nlohmann::json::parse(bytes, nullptr, false);
    // With exceptions off, malformed JSON comes back as a discarded value; it ends here, because
    // leer_plan works on an already parsed value.
    if (valor.is_discarded()) return 0;
    auto plan = tavoki::leer_plan(valor);
    if (!plan) {
        EXIGIR(!plan.error().empty(), "rechazo sin descripción");
        return 0;
    }
    auto texto = tavoki::escribir_plan(*plan);
    auto otra = nlohmann::json::parse(texto, nullptr, false);
    EXIGIR(!otra.is_discarded(), "plan escrito que no es JSON");
    auto leido = tavoki::leer_plan(otra);
    EXIGIR(leido.has_value(), "plan escrito que el lector rechaza");
    EXIGIR(*leido == *plan, "plan escrito que se lee distinto");
    // Equal plans must also give equal bytes. The comparison is with the first writing, not with
    // the fuzzer's input, which may carry different JSON spacing and still be accepted.
    EXIGIR(tavoki::escribir_plan(*leido) == texto, "escritura no estable");
    return 0;
}
