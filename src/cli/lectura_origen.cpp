/*
 * Reads one file from start to end in a single pass and gives each block to the hash, the size
 * count, the key searches and the caller's callback, so the results all describe the same bytes.
 * The fields of `ArchivoOrigen` that depend on the whole content are filled after the loop, and an
 * error at any step discards the partial result.
 */
#include "cli/lectura_origen.hpp"

#include <algorithm>
#include <vector>

#include "actualizador/hexadecimal.hpp"
#include "cli/clave_firma_incrustada.hpp"
#include "cli/clave_pem_incrustada.hpp"
#include "plataforma/archivo_lectura.hpp"
#include "plataforma/sha256.hpp"

namespace tavoki {

std::expected<ArchivoOrigen, std::string> leer_origen(
    const std::filesystem::path& ruta,
    const std::function<std::expected<void, std::string>(std::string_view)>& al_leer,
    const std::optional<EscalarP256>& clave_firma) {
    auto archivo = ArchivoLectura::abrir(ruta);
    if (!archivo) return std::unexpected(std::move(archivo).error());
    Sha256 sha;
    if (!sha.disponible()) return std::unexpected(std::string("SHA-256 is not available"));
    ArchivoOrigen leido;
    // Must be declared before `clave`: the callback given to `clave` holds a reference to this
    // object.
    std::optional<ClaveFirmaIncrustada> firma;
    std::function<void(std::string_view)> al_cerrar;
    if (clave_firma) {
        firma.emplace(*clave_firma);
        al_cerrar = [&firma](std::string_view der) { firma->anadir_der(der); };
    }
    ClavePemIncrustada clave(std::move(al_cerrar));
    std::vector<unsigned char> bloque(1u << 20);
    for (;;) {
        auto leidos = archivo->leer(bloque);
        if (!leidos) return std::unexpected(std::move(leidos).error());
        if (*leidos == 0) break;
        auto nuevo = std::span(bloque).first(*leidos);
        sha.anadir(nuevo);
        leido.tamano += *leidos;
        std::string_view texto(reinterpret_cast<const char*>(nuevo.data()), nuevo.size());
        clave.anadir(texto);
        if (firma) firma->anadir(texto);
        // The view points into `bloque`, which the next read overwrites, so the callback has to
        // use or copy the text before it returns.
        if (al_leer)
            if (auto seguido = al_leer(texto); !seguido) return std::unexpected(seguido.error());
    }
    leido.con_clave_privada = clave.encontrada();
    leido.con_clave_firma = firma && firma->encontrada();
    auto digest = sha.terminar();
    if (!digest) return std::unexpected(std::string("SHA-256 failed"));
    leido.digest = hexadecimal(*digest);
    return leido;
}

}  // namespace tavoki
