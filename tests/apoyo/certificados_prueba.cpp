/*
 * Builds the TLS identities of the test server in memory: self-signed roots, leaves signed by
 * them, and server contexts that present those leaves. Identities are kept as PEM text, and
 * OpenSSL objects are parsed from it when needed and freed after use, so no key or certificate
 * object is shared between calls. The options choose between the good leaf, one under an unrelated
 * root, an expired one and one for another host. OpenSSL failures that are detected become
 * exceptions.
 */
#include "apoyo/certificados_prueba.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace tavoki::prueba {

namespace {

enum class Vigencia { vigente, caducada };

struct Identidad {
    std::string raiz_pem;
    std::string certificado_pem;  // para "localhost" y 127.0.0.1, firmado por la raíz
    std::string clave_pem;
    std::string clave_raiz_pem;  // para firmar hojas defectuosas con la misma raíz
};

[[noreturn]] void fallo_openssl(const char* que) {
    throw std::runtime_error(std::string("servidor de prueba: ") + que);
}

// Lo que `escribir` deja en un BIO de memoria, como texto.
template <class Escribir>
std::string texto_escrito(Escribir&& escribir) {
    // The text is copied out before the BIO is freed, because BIO_get_mem_data only lends a
    // pointer into its buffer.
    BIO* bio = BIO_new(BIO_s_mem());
    escribir(bio);
    char* datos = nullptr;
    long largo = BIO_get_mem_data(bio, &datos);
    std::string texto(datos, static_cast<std::size_t>(largo));
    BIO_free(bio);
    return texto;
}

std::string a_pem(X509* certificado) {
    return texto_escrito([&](BIO* bio) { PEM_write_bio_X509(bio, certificado); });
}

std::string a_pem(EVP_PKEY* clave) {
    return texto_escrito([&](BIO* bio) {
        PEM_write_bio_PrivateKey(bio, clave, nullptr, nullptr, 0, nullptr, nullptr);
    });
}

// Lo que `leer` saca de un BIO con el texto `pem`: nulo si no es un PEM de ese tipo.
template <class Leer>
auto leido_de(const std::string& pem, Leer&& leer) {
    // This BIO reads directly from the string without copying it, so pem must outlive the call to
    // leer.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    auto leido = leer(bio);
    BIO_free(bio);
    return leido;
}

// The caller owns the result and must free it; the same holds for clave_de.
X509* certificado_de(const std::string& pem) {
    return leido_de(pem,
                    [](BIO* bio) { return PEM_read_bio_X509(bio, nullptr, nullptr, nullptr); });
}

EVP_PKEY* clave_de(const std::string& pem) {
    return leido_de(
        pem, [](BIO* bio) { return PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr); });
}

// Adds one extension written in OpenSSL's configuration syntax. The context names issuer and
// subject because values such as "hash" and "keyid" are computed from those certificates.
void extension(X509* certificado, X509* emisor, int nid, const char* valor) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, emisor, certificado, nullptr, nullptr, 0);
    // X509_add_ext stores a copy, so this object is still ours to free.
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
    if (!ext) fallo_openssl("extensión");
    X509_add_ext(certificado, ext, -1);
    X509_EXTENSION_free(ext);
}

// Firma `clave` con `clave_emisor`; sin emisor, el certificado se firma a sí mismo (raíz).
X509* certificar(EVP_PKEY* clave, const char* nombre, X509* emisor, EVP_PKEY* clave_emisor,
                 const char* nombres_alternativos = "DNS:localhost,IP:127.0.0.1",
                 Vigencia vigencia = Vigencia::vigente) {
    X509* c = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c, 2);
    unsigned char serie[16];
    RAND_bytes(serie, sizeof serie);
    // DER integers are signed: with the top bit clear, the serial fits in its sixteen bytes
    // without a leading zero byte.
    serie[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serie, sizeof serie, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c));
    BN_free(bn);
    constexpr long dia = 60L * 60 * 24;
    bool caducado = vigencia == Vigencia::caducada;
    // Offsets in seconds from now. An expired certificate ran from 30 days ago to one day ago; a
    // valid one starts an hour back, so a clock slightly behind still accepts it, and lasts 365
    // days.
    X509_gmtime_adj(X509_getm_notBefore(c), caducado ? -30 * dia : -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), caducado ? -dia : 365 * dia);
    X509_set_pubkey(c, clave);
    X509_NAME* sujeto = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(sujeto, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(nombre), -1, -1, 0);
    // A root names itself as issuer, so its subject must be filled in before this line.
    X509_set_issuer_name(c, emisor ? X509_get_subject_name(emisor) : sujeto);
    X509* firmante = emisor ? emisor : c;
    // Needs the public key already set, since "hash" is computed from it. The root gets this
    // identifier too, and each leaf's authority identifier is then copied from it.
    extension(c, firmante, NID_subject_key_identifier, "hash");
    if (emisor) {
        extension(c, firmante, NID_authority_key_identifier, "keyid:always");
        extension(c, firmante, NID_basic_constraints, "critical,CA:FALSE");
        extension(c, firmante, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        extension(c, firmante, NID_ext_key_usage, "serverAuth");
        // Clients match the host against these names, so a leaf for "DNS:otro.example" does not
        // match localhost.
        extension(c, firmante, NID_subject_alt_name, nombres_alternativos);
    } else {
        extension(c, firmante, NID_basic_constraints, "critical,CA:TRUE");
        extension(c, firmante, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last because the signature covers all the fields and extensions above; a later
    // change would invalidate it.
    if (!X509_sign(c, emisor ? clave_emisor : clave, EVP_sha256())) fallo_openssl("firma");
    return c;
}

Identidad generar_identidad(const char* nombre_raiz) {
    EVP_PKEY* clave_raiz = EVP_EC_gen("P-256");
    EVP_PKEY* clave = EVP_EC_gen("P-256");
    if (!clave_raiz || !clave) fallo_openssl("claves");
    // The root comes first: the leaf takes its issuer name and key identifier from it, and is
    // signed with the root's key.
    X509* raiz = certificar(clave_raiz, nombre_raiz, nullptr, nullptr);
    X509* hoja = certificar(clave, "localhost", raiz, clave_raiz);
    Identidad id{a_pem(raiz), a_pem(hoja), a_pem(clave), a_pem(clave_raiz)};
    X509_free(hoja);
    X509_free(raiz);
    EVP_PKEY_free(clave);
    EVP_PKEY_free(clave_raiz);
    return id;
}

// Se generan una vez por proceso: dos raíces sin relación entre sí.
const Identidad& identidad_propia() {
    // A local static is initialised once even if several threads arrive together, so every caller
    // sees the same root.
    static const Identidad id = generar_identidad("TavoKI Test Root");
    return id;
}

const Identidad& identidad_ajena() {
    static const Identidad id = generar_identidad("Unrelated Test Root");
    return id;
}

// La raíz de `base` con una hoja defectuosa: caducada, o para otro nombre.
Identidad variante(const Identidad& base, Vigencia vigencia, const char* nombres_alternativos,
                   const char* nombre) {
    // The root is parsed again from its PEM, not regenerated, so a client that trusts it rejects
    // the new leaf only for its dates or its name.
    X509* raiz = certificado_de(base.raiz_pem);
    EVP_PKEY* clave_raiz = clave_de(base.clave_raiz_pem);
    EVP_PKEY* clave = EVP_EC_gen("P-256");
    if (!raiz || !clave_raiz || !clave) fallo_openssl("variante");
    X509* hoja = certificar(clave, nombre, raiz, clave_raiz, nombres_alternativos, vigencia);
    Identidad id{base.raiz_pem, a_pem(hoja), a_pem(clave), base.clave_raiz_pem};
    X509_free(hoja);
    X509_free(raiz);
    EVP_PKEY_free(clave);
    EVP_PKEY_free(clave_raiz);
    return id;
}

SSL_CTX* contexto_de(const Identidad& id) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) fallo_openssl("SSL_CTX_new");
    X509* certificado = certificado_de(id.certificado_pem);
    EVP_PKEY* clave = clave_de(id.clave_pem);
    if (!certificado || !clave || SSL_CTX_use_certificate(ctx, certificado) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, clave) != 1)
        fallo_openssl("certificado del servidor");
    // The context holds its own references to both, so releasing ours leaves it usable.
    X509_free(certificado);
    EVP_PKEY_free(clave);
    return ctx;
}

}  // namespace

// The first option that is set wins, in this order: unrelated root, expired, other host. Each call
// creates a new context, which the caller must release with SSL_CTX_free, and the defective leaves
// are also made anew each time.
SSL_CTX* contexto_tls_prueba(const OpcionesServidor& opciones) {
    if (opciones.raiz_ajena) return contexto_de(identidad_ajena());
    if (opciones.caducado)
        return contexto_de(variante(identidad_propia(), Vigencia::caducada,
                                    "DNS:localhost,IP:127.0.0.1", "localhost"));
    if (opciones.otro_host)
        return contexto_de(
            variante(identidad_propia(), Vigencia::vigente, "DNS:otro.example", "otro.example"));
    return contexto_de(identidad_propia());
}

// The reference points into the process-wide identity, so it stays valid until the process exits.
const std::string& raiz_prueba_pem() {
    return identidad_propia().raiz_pem;
}

}  // namespace tavoki::prueba
