/*
 * Checks the --allow-key-in list against the paths to be published, and turns the key findings of
 * a file already read into a refusal message or nothing.
 */
#include "cli/claves_en_origen.hpp"

#include <algorithm>

namespace tavoki {

std::expected<void, std::string> comprobar_permitidos(const std::vector<std::string>& permitidos,
                                                      const std::vector<std::string>& paths) {
    // Exact string match; an empty list passes.
    for (const auto& permitido : permitidos)
        if (std::ranges::find(paths, permitido) == paths.end())
            return std::unexpected("--allow-key-in " + permitido +
                                   ": not a file this publish would write (give the path as the "
                                   "manifest lists it, relative to SOURCE)");
    return {};
}

std::optional<std::string> rechazo_por_clave(const std::string& path, const ArchivoOrigen& leido,
                                             const std::vector<std::string>& permitidos) {
    // Tested before the permitted list is looked at, so --allow-key-in cannot let the signing key
    // through, even for a path that is on it.
    if (leido.con_clave_firma)
        return path + " holds the signing key given to --sign: remove it from the client folder";
    if (leido.con_clave_privada && std::ranges::find(permitidos, path) == permitidos.end())
        return path +
               " holds a private key (PEM): remove it from the client folder, or look at it and "
               "publish it anyway with --allow-key-in " +
               path;
    return std::nullopt;
}

}  // namespace tavoki
