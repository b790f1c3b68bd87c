#include "plataforma/sha256.hpp"

#include <algorithm>

#include "plataforma/windows/proveedor_cng.hpp"

namespace tavoki {

namespace {

BCRYPT_ALG_HANDLE algoritmo() {
    static const BCRYPT_ALG_HANDLE proveedor = abrir_proveedor_cng(BCRYPT_SHA256_ALGORITHM);
    return proveedor;
}

}  // namespace

Sha256::Sha256() {
    BCRYPT_ALG_HANDLE proveedor = algoritmo();
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Sin memoria propia para el objeto: CNG la reserva y la libera con el hash.
    if (proveedor && BCRYPT_SUCCESS(BCryptCreateHash(proveedor, &hash, nullptr, 0, nullptr, 0, 0)))
        contexto_ = hash;
}

Sha256::~Sha256() {
    if (contexto_) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(contexto_));
}

void Sha256::anadir(std::span<const unsigned char> datos) {
    while (contexto_ && !datos.empty()) {
        ULONG largo = static_cast<ULONG>(std::min<std::size_t>(datos.size(), 1u << 30));
        // CNG no escribe en la entrada; sólo la declara sin const.
        if (!BCRYPT_SUCCESS(BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(contexto_),
                                           const_cast<unsigned char*>(datos.data()), largo, 0))) {
            // Un fallo a medias no puede dar un digest: terminar() dirá que no hay.
            BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(contexto_));
            contexto_ = nullptr;
            return;
        }
        datos = datos.subspan(largo);
    }
}

std::optional<DigestSha256> Sha256::terminar() {
    DigestSha256 digest;
    if (!contexto_ || !BCRYPT_SUCCESS(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(contexto_),
                                                       digest.data(), digest.size(), 0)))
        return std::nullopt;
    return digest;
}

}  // namespace tavoki
