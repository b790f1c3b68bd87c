/*
 * Reads a whole file into a string in 64 KiB pieces, failing once it exceeds the caller's limit.
 */
#include <array>

#include "plataforma/archivo_lectura.hpp"

namespace tavoki {

std::expected<std::string, std::string> leer_entero(const std::filesystem::path& ruta,
                                                    std::size_t limite) {
    auto archivo = ArchivoLectura::abrir(ruta);
    if (!archivo) return std::unexpected(std::move(archivo).error());
    std::string texto;
    std::array<unsigned char, 1 << 16> trozo;
    for (;;) {
        auto leidos = archivo->leer(trozo);
        if (!leidos) return std::unexpected(std::move(leidos).error());
        if (*leidos == 0) return texto;
        texto.append(reinterpret_cast<const char*>(trozo.data()), *leidos);
        // Checked after each append, so the text overshoots limite by at most one piece; a file of
        // exactly limite bytes passes.
        if (texto.size() > limite) return std::unexpected(std::string("file too large"));
    }
}

}  // namespace tavoki
