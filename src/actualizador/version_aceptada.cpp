/*
 * Keeps the accepted version as a small JSON object in the client's folder. Reading turns every
 * failure into an empty result, whether the file is absent, malformed or lacks a field, while
 * writing returns the first error and stops there, leaving the later steps undone.
 */
#include "actualizador/version_aceptada.hpp"

#include <nlohmann/json.hpp>

#include "plataforma/archivo_escritura.hpp"
#include "plataforma/archivo_lectura.hpp"
#include "plataforma/archivos.hpp"

namespace tavoki {
namespace {

using nlohmann::json;

// El archivo es diminuto; algo mayor no es suyo.
constexpr std::size_t largo_maximo = 4096;

}  // namespace

std::optional<VersionAceptada> leer_version_aceptada(const std::filesystem::path& carpeta) {
    try {
        auto texto = leer_entero(carpeta / nombre_version, largo_maximo);
        if (!texto) return std::nullopt;
        // With exceptions turned off, bad JSON gives a discarded value, which is not an object and
        // so fails the next check.
        auto arbol = json::parse(*texto, nullptr, false);
        if (!arbol.is_object()) return std::nullopt;
        auto secuencia = arbol.find("sequence");
        auto canal = arbol.find("channel");
        auto digest = arbol.find("manifest");
        // The unsigned test accepts 7 but refuses -7 and 7.0, which get would otherwise convert
        // without complaint.
        if (secuencia == arbol.end() || !secuencia->is_number_unsigned() || canal == arbol.end() ||
            !canal->is_string() || digest == arbol.end() || !digest->is_string())
            return std::nullopt;
        return VersionAceptada{secuencia->get<std::uint64_t>(), canal->get<std::string>(),
                               digest->get<std::string>()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::expected<void, std::string> guardar_version_aceptada(const std::filesystem::path& carpeta,
                                                          const VersionAceptada& version) {
    auto texto = json{{"sequence", version.sequence},
                      {"channel", version.channel},
                      {"manifest", version.digest}}
                     .dump() +
                 "\n";
    // The temporary sits in the same folder as the final file, so the rename does not have to
    // cross file systems.
    auto temporal = carpeta / nombre_version_temporal;
    ArchivoEscritura archivo;
    if (auto abierto = archivo.abrir(temporal, Apertura::desde_cero); !abierto) return abierto;
    if (auto escrito = archivo.escribir(texto); !escrito) return escrito;
    // The flush must come before the rename, or a power cut could leave the final name on
    // unwritten data.
    if (auto volcado = archivo.volcar(); !volcado) return volcado;
    if (auto cerrado = archivo.terminar(); !cerrado) return cerrado;
    if (auto puesto = renombrar_reemplazando(temporal, carpeta / nombre_version); !puesto)
        return std::unexpected(puesto.error().texto);
    return {};
}

}  // namespace tavoki
