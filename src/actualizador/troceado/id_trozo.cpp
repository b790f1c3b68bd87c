/*
 * Hashes the bytes in one SHA-256 pass; failing to start and failing to finish give the same error
 * text.
 */
#include "actualizador/troceado/id_trozo.hpp"

namespace tavoki {

std::expected<DigestSha256, std::string> id_trozo(std::span<const unsigned char> claro) {
    Sha256 sha;
    if (!sha.disponible()) return std::unexpected("SHA-256 is not available");
    sha.anadir(claro);
    auto digest = sha.terminar();
    if (!digest) return std::unexpected("SHA-256 is not available");
    return *digest;
}

}  // namespace tavoki
