// Lector del manifiesto: sólo acepta lo que un analizador JSON estricto también acepta, y el
// plan hecho con lo leído se escribe y se vuelve a leer igual.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "actualizador/escritor_registros.hpp"
#include "actualizador/lector_manifiesto.hpp"
#include "actualizador/lector_plan.hpp"
#include "comun.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    std::string_view bytes(reinterpret_cast<const char*>(datos), largo);
    auto manifiesto = tavoki::leer_manifiesto(bytes);
    if (!manifiesto) return 0;
    EXIGIR(nlohmann::json::accept(bytes), "manifiesto aceptado que no es JSON");
    EXIGIR(!bytes.starts_with("\xEF\xBB\xBF"), "manifiesto aceptado con marca de orden de bytes");
    // La referencia: el mismo texto leído entero por nlohmann da los mismos registros.
    auto valor = nlohmann::json::parse(bytes);
    EXIGIR(valor["generated"] == manifiesto->generated && valor["count"] == manifiesto->count &&
               valor["totalSize"] == manifiesto->total_size,
           "campos del manifiesto cambiados");
    EXIGIR(valor["files"].size() == manifiesto->files.size(), "entradas perdidas o añadidas");
    for (std::size_t i = 0; i < manifiesto->files.size(); ++i) {
        const auto& entrada = valor["files"][i];
        const auto& archivo = manifiesto->files[i];
        EXIGIR(entrada["path"] == archivo.path && entrada["sha256"] == archivo.sha256 &&
                   entrada["size"].is_number_unsigned() && entrada["size"] == archivo.size,
               "entrada cambiada");
    }
    // La versión de un manifiesto firmado: sólo un entero sin signo o un texto del nivel superior.
    auto numero = [&valor](const char* clave) -> std::optional<std::uint64_t> {
        auto it = valor.find(clave);
        if (it == valor.end() || !it->is_number_unsigned()) return std::nullopt;
        return it->get<std::uint64_t>();
    };
    auto canal = valor.find("channel");
    EXIGIR(manifiesto->version.sequence == numero("sequence") &&
               manifiesto->version.expires == numero("expires") &&
               manifiesto->version.channel == (canal != valor.end() && canal->is_string()
                                                   ? std::optional(canal->get<std::string>())
                                                   : std::nullopt),
           "versión leída distinta");

    tavoki::Plan plan;
    plan.nuevos = manifiesto->files.size();
    plan.publicado = manifiesto->generated;
    plan.total_archivos = manifiesto->count;
    plan.total_bytes = manifiesto->total_size;
    plan.pendientes = manifiesto->files;
    for (const auto& archivo : manifiesto->files) {
        plan.bytes += archivo.size;
        plan.sobrantes.push_back(archivo.path);
    }
    auto texto = tavoki::escribir_plan(plan);
    auto escrito = nlohmann::json::parse(texto, nullptr, false);
    EXIGIR(!escrito.is_discarded(), "plan escrito que no es JSON");
    auto leido = tavoki::leer_plan(escrito);
    EXIGIR(leido.has_value(), "plan escrito que el lector rechaza");
    EXIGIR(*leido == plan, "plan escrito que se lee distinto");
    return 0;
}
