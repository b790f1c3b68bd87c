/*
 * Generates P-256 keys and signs and verifies messages with ECDSA over SHA-256. Callers handle
 * fixed-width raw bytes, while OpenSSL wants key objects and DER signatures, so each operation
 * converts at its edges. Signing and verifying both build their key through clave_openssl, which
 * rejects invalid ones. A raw signature is 32 bytes of r followed by 32 bytes of s, both
 * big-endian.
 */
#include "plataforma/firma_p256.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <vector>

namespace tavoki {

namespace {

// Makes a free function part of the deleter's type, so the unique_ptr stores no function pointer.
// unique_ptr skips the deleter for null, which lets failed allocations be held and tested
// afterwards.
template <auto liberar>
struct Liberador {
    void operator()(auto* p) const { liberar(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, Liberador<EVP_PKEY_free>>;
using Contexto = std::unique_ptr<EVP_MD_CTX, Liberador<EVP_MD_CTX_free>>;
using Numero = std::unique_ptr<BIGNUM, Liberador<BN_free>>;
using FirmaEc = std::unique_ptr<ECDSA_SIG, Liberador<ECDSA_SIG_free>>;

// El punto sin comprimir que espera OpenSSL: 0x04 || X || Y.
std::array<unsigned char, 65> punto_openssl(const PuntoP256& publica) {
    // The prefix takes byte 0 and the 64 coordinate bytes fill 1 to 64.
    std::array<unsigned char, 65> punto{0x04};
    std::ranges::copy(publica, punto.begin() + 1);
    return punto;
}

// Una clave de OpenSSL desde las piezas en bruto; sin `d`, sólo pública. OpenSSL comprueba
// que el punto está en la curva.
Pkey clave_openssl(const PuntoP256& publica, const EscalarP256* d) {
    auto punto = punto_openssl(publica);
    // The builder keeps references to punto and privada rather than copies, so both must stay
    // alive until OSSL_PARAM_BLD_to_param has run.
    std::unique_ptr<OSSL_PARAM_BLD, Liberador<OSSL_PARAM_BLD_free>> piezas(OSSL_PARAM_BLD_new());
    Numero privada(d ? BN_bin2bn(d->data(), static_cast<int>(d->size()), nullptr) : nullptr);
    if (!piezas || (d && !privada) ||
        !OSSL_PARAM_BLD_push_utf8_string(piezas.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1",
                                         0) ||
        !OSSL_PARAM_BLD_push_octet_string(piezas.get(), OSSL_PKEY_PARAM_PUB_KEY, punto.data(),
                                          punto.size()) ||
        (d && !OSSL_PARAM_BLD_push_BN(piezas.get(), OSSL_PKEY_PARAM_PRIV_KEY, privada.get())))
        return nullptr;
    std::unique_ptr<OSSL_PARAM, Liberador<OSSL_PARAM_free>> parametros(
        OSSL_PARAM_BLD_to_param(piezas.get()));
    std::unique_ptr<EVP_PKEY_CTX, Liberador<EVP_PKEY_CTX_free>> contexto(
        EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* clave = nullptr;
    if (!parametros || !contexto || EVP_PKEY_fromdata_init(contexto.get()) != 1 ||
        EVP_PKEY_fromdata(contexto.get(), &clave, d ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                          parametros.get()) != 1)
        return nullptr;
    // Owned before the checks below, so that an early return also frees the key.
    Pkey resultado(clave);
    // fromdata no mira si el punto está en la curva; la comprobación pública sí.
    std::unique_ptr<EVP_PKEY_CTX, Liberador<EVP_PKEY_CTX_free>> prueba(
        EVP_PKEY_CTX_new_from_pkey(nullptr, clave, nullptr));
    if (!prueba || EVP_PKEY_public_check(prueba.get()) != 1) return nullptr;
    // The public check says nothing about d; this one confirms that d really produces the given
    // public point.
    if (d && EVP_PKEY_pairwise_check(prueba.get()) != 1) return nullptr;
    return resultado;
}

// Writes exactly N big-endian bytes, padding with zeros on the left: with N = 32, the value 5
// becomes 31 zero bytes and then 05. A number too large for N bytes makes the call return -1, and
// so false.
template <std::size_t N>
bool escribir_entero(const BIGNUM* numero, unsigned char* destino) {
    return BN_bn2binpad(numero, destino, static_cast<int>(N)) == static_cast<int>(N);
}

}  // namespace

bool verificar_p256(const PuntoP256& publica, std::string_view mensaje, const FirmaP256& firma) {
    auto clave = clave_openssl(publica, nullptr);
    FirmaEc ecdsa(ECDSA_SIG_new());
    if (!clave || !ecdsa) return false;
    Numero r(BN_bin2bn(firma.data(), 32, nullptr)), s(BN_bin2bn(firma.data() + 32, 32, nullptr));
    if (!r || !s || ECDSA_SIG_set0(ecdsa.get(), r.get(), s.get()) != 1) return false;
    // ECDSA_SIG_set0 took ownership of both numbers when it succeeded, so they are released here
    // to avoid a double free. If it had failed, r and s would still free them.
    r.release();
    s.release();
    unsigned char* der = nullptr;
    int largo = i2d_ECDSA_SIG(ecdsa.get(), &der);
    if (largo <= 0) return false;
    // i2d_ECDSA_SIG allocated the buffer because der was null. OPENSSL_free is a macro and cannot
    // be a template argument itself, hence the lambda.
    std::unique_ptr<unsigned char, Liberador<[](unsigned char* p) { OPENSSL_free(p); }>> dueno(der);
    Contexto contexto(EVP_MD_CTX_new());
    // EVP_DigestVerify gives 0 for a signature that does not match and may give a negative value
    // for other errors; comparing with 1 turns both into false.
    return contexto &&
           EVP_DigestVerifyInit_ex(contexto.get(), nullptr, "SHA256", nullptr, nullptr, clave.get(),
                                   nullptr) == 1 &&
           EVP_DigestVerify(contexto.get(), der, static_cast<std::size_t>(largo),
                            reinterpret_cast<const unsigned char*>(mensaje.data()),
                            mensaje.size()) == 1;
}

std::expected<ClavePrivadaP256, std::string> generar_p256() {
    Pkey clave(EVP_EC_gen("P-256"));
    BIGNUM* d = nullptr;
    std::array<unsigned char, 65> punto{};
    std::size_t largo = 0;
    if (!clave || EVP_PKEY_get_bn_param(clave.get(), OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1)
        return std::unexpected("OpenSSL could not make a P-256 key");
    // d was null on entry, so OpenSSL allocated a new number that has to be freed here.
    Numero dueno(d);
    ClavePrivadaP256 resultado;
    if (!escribir_entero<32>(d, resultado.d.data()) ||
        EVP_PKEY_get_octet_string_param(clave.get(), OSSL_PKEY_PARAM_PUB_KEY, punto.data(),
                                        punto.size(), &largo) != 1 ||
        largo != punto.size() || punto[0] != 0x04)
        return std::unexpected("OpenSSL could not make a P-256 key");
    // Drops the 0x04 prefix, leaving X || Y as clave_openssl expects it.
    std::copy(punto.begin() + 1, punto.end(), resultado.publica.begin());
    return resultado;
}

std::expected<FirmaP256, std::string> firmar_p256(const ClavePrivadaP256& clave,
                                                  std::string_view mensaje) {
    auto privada = clave_openssl(clave.publica, &clave.d);
    if (!privada) return std::unexpected("the private key is not a valid P-256 key");
    Contexto contexto(EVP_MD_CTX_new());
    // EVP_PKEY_get_size gives the maximum DER length, and the real one varies with r and s. largo
    // goes in as the capacity and comes out as the bytes used.
    std::vector<unsigned char> der(EVP_PKEY_get_size(privada.get()));
    std::size_t largo = der.size();
    if (!contexto ||
        EVP_DigestSignInit_ex(contexto.get(), nullptr, "SHA256", nullptr, nullptr, privada.get(),
                              nullptr) != 1 ||
        EVP_DigestSign(contexto.get(), der.data(), &largo,
                       reinterpret_cast<const unsigned char*>(mensaje.data()), mensaje.size()) != 1)
        return std::unexpected("OpenSSL could not sign");
    // d2i_ECDSA_SIG advances the pointer it receives, so it gets a separate cursor.
    const unsigned char* cursor = der.data();
    FirmaEc ecdsa(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(largo)));
    FirmaP256 firma;
    // DER drops leading zeros, so r and s are padded back to 32 bytes each. ecdsa keeps ownership
    // of both numbers.
    if (!ecdsa || !escribir_entero<32>(ECDSA_SIG_get0_r(ecdsa.get()), firma.data()) ||
        !escribir_entero<32>(ECDSA_SIG_get0_s(ecdsa.get()), firma.data() + 32))
        return std::unexpected("OpenSSL could not sign");
    return firma;
}

}  // namespace tavoki
