#pragma once
// Publica un cliente: OUT/manifest.json, OUT/files/<path> y la forma troceada de cada archivo
// en OUT/objects/ (publicacion_troceada.hpp), un árbol que sirve cualquier servidor HTTPS
// estático bajo "/patch".
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "actualizador/registros.hpp"
#include "cli/publicacion_troceada.hpp"
#include "plataforma/firma_p256.hpp"

namespace tavoki {

struct Firmado {
    ClavePrivadaP256 clave;
    std::filesystem::path ruta;  // la del archivo de la clave: nunca dentro del origen
    std::string canal = "live";
    std::optional<std::uint64_t> dias_validez;  // sin ellos, el manifiesto no caduca
};

// Sin `generado`, la hora UTC actual "YYYY-MM-DDTHH:MM:SSZ". Con `firmado`, el manifiesto lleva
// su versión (sequence, channel y quizá expires) y OUT/manifest.json.sig, puesta antes que el
// manifiesto: quien vea el manifiesto nuevo ya encuentra su firma. Todo lo que puede fallar por
// la entrada (origen, clave, firma) falla antes de tocar OUT; los archivos se copian aparte y
// se ponen en su sitio juntos, justo antes de la firma y el manifiesto. Un path que los
// lanzadores no pueden instalar (rutas_publicables.hpp) o un archivo con una clave privada que
// no está en `claves_permitidas` (claves_en_origen.hpp) paran la publicación.
std::expected<Manifiesto, std::string> publicar(
    const std::filesystem::path& origen, const std::filesystem::path& destino,
    const std::optional<std::string>& generado, const std::optional<Firmado>& firmado,
    const AjustesTroceado& troceado = {}, const std::vector<std::string>& claves_permitidas = {});

// Renueva la versión (sequence y expires) y la firma de un árbol ya publicado, sin copiar nada.
std::expected<Manifiesto, std::string> refirmar(const std::filesystem::path& destino,
                                                const ClavePrivadaP256& clave,
                                                std::optional<std::uint64_t> dias_validez);

std::string escribir_manifiesto(const Manifiesto& manifiesto);

// Letras, cifras, ".", "_" y "-": lo que una compilación acepta en TAVOKI_CHANNEL.
bool canal_valido(std::string_view canal);

}  // namespace tavoki
