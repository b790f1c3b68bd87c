#pragma once
// El id de un trozo: el SHA-256 de sus bytes claros (no de su marco comprimido), para que el
// mismo contenido tenga el mismo id venga de donde venga: el archivo viejo, otro archivo, un
// .part o el objeto del servidor.
#include <expected>
#include <span>
#include <string>

#include "plataforma/sha256.hpp"

namespace tavoki {

std::expected<DigestSha256, std::string> id_trozo(std::span<const unsigned char> claro);

}  // namespace tavoki
