/*
 * Computes a SHA-256 digest in pieces through OpenSSL: the constructor starts it, anadir feeds it
 * and terminar finishes it. With a null contexto_, anadir does nothing and terminar returns
 * nullopt, so failures surface at the end.
 */
#include "plataforma/sha256.hpp"

#include <openssl/evp.h>

namespace tavoki {

namespace {

EVP_MD_CTX* como_contexto(void* contexto) {
    return static_cast<EVP_MD_CTX*>(contexto);
}

}  // namespace

Sha256::Sha256() {
    // Buscado una sola vez: con EVP_sha256() OpenSSL 3 busca el algoritmo en cada inicio.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* contexto = EVP_MD_CTX_new();
    if (!contexto || !sha256 || EVP_DigestInit_ex(contexto, sha256, nullptr) != 1) {
        // Accepts null, so this covers a failed allocation too.
        EVP_MD_CTX_free(contexto);
        return;
    }
    contexto_ = contexto;
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(como_contexto(contexto_));
}

void Sha256::anadir(std::span<const unsigned char> datos) {
    if (contexto_) EVP_DigestUpdate(como_contexto(contexto_), datos.data(), datos.size());
}

std::optional<DigestSha256> Sha256::terminar() {
    DigestSha256 digest;
    unsigned int largo = 0;
    // Finalising ends the digest, so no data can be added afterwards.
    if (!contexto_ || EVP_DigestFinal_ex(como_contexto(contexto_), digest.data(), &largo) != 1 ||
        largo != digest.size())
        return std::nullopt;
    return digest;
}

}  // namespace tavoki
