/*
 * Generates P-256 keys, and signs and verifies messages with ECDSA over their SHA-256 digest,
 * using CNG. Keys are kept as raw pieces: importar packs them into a CNG blob for each operation,
 * and generar_p256 unpacks the blob of a new key. Signing ends by running the same check that
 * verification uses.
 */
#include "plataforma/firma_p256.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "plataforma/sha256.hpp"
#include "plataforma/windows/proveedor_cng.hpp"

namespace tavoki {

namespace {

// The static is initialised once, even with several threads. A null result is kept too, so a
// failed open is not retried and callers must test for null.
BCRYPT_ALG_HANDLE algoritmo() {
    static const BCRYPT_ALG_HANDLE proveedor = abrir_proveedor_cng(BCRYPT_ECDSA_P256_ALGORITHM);
    return proveedor;
}

// unique_ptr does not call this for a null handle, so an empty Clave is harmless and doubles as
// the failure value of importar.
struct Destructor {
    void operator()(BCRYPT_KEY_HANDLE clave) const { BCryptDestroyKey(clave); }
};
using Clave = std::unique_ptr<void, Destructor>;

// BCRYPT_ECCKEY_BLOB seguido de X, Y y, en la privada, d: las mismas piezas en bruto.
using BlobPrivado = std::array<unsigned char, sizeof(BCRYPT_ECCKEY_BLOB) + 96>;

// A null d selects the public form, which changes the magic number, the blob type and the length
// together; CNG rejects the blob if they disagree.
Clave importar(const PuntoP256& publica, const EscalarP256* d) {
    BlobPrivado blob{};
    BCRYPT_ECCKEY_BLOB cabecera{
        d ? ULONG{BCRYPT_ECDSA_PRIVATE_P256_MAGIC} : ULONG{BCRYPT_ECDSA_PUBLIC_P256_MAGIC}, 32};
    std::memcpy(blob.data(), &cabecera, sizeof cabecera);
    auto cursor = std::ranges::copy(publica, blob.begin() + sizeof cabecera).out;
    if (d) std::ranges::copy(*d, cursor);
    BCRYPT_KEY_HANDLE clave = nullptr;
    // The buffer always has room for d, but only the used part is passed: 8 + 64 = 72 bytes for a
    // public key, 8 + 96 = 104 for a private one.
    ULONG largo = sizeof cabecera + (d ? 96 : 64);
    if (!algoritmo() ||
        !BCRYPT_SUCCESS(BCryptImportKeyPair(algoritmo(), nullptr,
                                            d ? BCRYPT_ECCPRIVATE_BLOB : BCRYPT_ECCPUBLIC_BLOB,
                                            &clave, blob.data(), largo, 0)))
        return nullptr;
    return Clave(clave);
}

std::optional<DigestSha256> resumen(std::string_view mensaje) {
    Sha256 sha;
    sha.anadir(std::span(reinterpret_cast<const unsigned char*>(mensaje.data()), mensaje.size()));
    return sha.terminar();
}

// Takes the digest rather than the message so that firmar_p256 can check its signature without
// hashing again. A public key that does not import counts as a failed verification.
bool verificar_resumen(const PuntoP256& publica, const DigestSha256& digest,
                       const FirmaP256& firma) {
    auto clave = importar(publica, nullptr);
    // CNG no escribe en la entrada; sólo la declara sin const.
    return clave && BCRYPT_SUCCESS(BCryptVerifySignature(
                        clave.get(), nullptr, const_cast<unsigned char*>(digest.data()),
                        digest.size(), const_cast<unsigned char*>(firma.data()), firma.size(), 0));
}

}  // namespace

bool verificar_p256(const PuntoP256& publica, std::string_view mensaje, const FirmaP256& firma) {
    auto digest = resumen(mensaje);
    return digest && verificar_resumen(publica, *digest, firma);
}

std::expected<ClavePrivadaP256, std::string> generar_p256() {
    BCRYPT_KEY_HANDLE hecha = nullptr;
    if (!algoritmo() || !BCRYPT_SUCCESS(BCryptGenerateKeyPair(algoritmo(), &hecha, 256, 0)))
        return std::unexpected("CNG could not make a P-256 key");
    // Owned from here on, so the early returns below also destroy the key.
    Clave clave(hecha);
    BlobPrivado blob{};
    ULONG largo = 0;
    BCRYPT_ECCKEY_BLOB cabecera{};
    // Order matters: a generated key cannot be exported until it is finalised.
    if (!BCRYPT_SUCCESS(BCryptFinalizeKeyPair(clave.get(), 0)) ||
        !BCRYPT_SUCCESS(BCryptExportKey(clave.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, blob.data(),
                                        blob.size(), &largo, 0)) ||
        largo != blob.size())
        return std::unexpected("CNG could not make a P-256 key");
    std::memcpy(&cabecera, blob.data(), sizeof cabecera);
    if (cabecera.dwMagic != BCRYPT_ECDSA_PRIVATE_P256_MAGIC || cabecera.cbKey != 32)
        return std::unexpected("CNG could not make a P-256 key");
    ClavePrivadaP256 resultado;
    // After the header, bytes 0 to 63 are X and Y, and bytes 64 to 95 are d.
    auto piezas = blob.begin() + sizeof cabecera;
    std::copy(piezas, piezas + 64, resultado.publica.begin());
    std::copy(piezas + 64, blob.end(), resultado.d.begin());
    return resultado;
}

std::expected<FirmaP256, std::string> firmar_p256(const ClavePrivadaP256& clave,
                                                  std::string_view mensaje) {
    auto privada = importar(clave.publica, &clave.d);
    if (!privada) return std::unexpected("the private key is not a valid P-256 key");
    auto digest = resumen(mensaje);
    FirmaP256 firma;
    ULONG largo = 0;
    // The digest is tested first because the call dereferences it. A signature shorter than the
    // array is refused rather than returned with unused bytes at the end.
    if (!digest ||
        !BCRYPT_SUCCESS(BCryptSignHash(privada.get(), nullptr, digest->data(), digest->size(),
                                       firma.data(), firma.size(), &largo, 0)) ||
        largo != firma.size())
        return std::unexpected("CNG could not sign");
    // CNG puede importar un par cuya parte pública no es la de d y firmar con d: la firma no
    // la verificaría quien tiene la pública.
    if (!verificar_resumen(clave.publica, *digest, firma))
        return std::unexpected("the private key is not a valid P-256 key");
    return firma;
}

}  // namespace tavoki
