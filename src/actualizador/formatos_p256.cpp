#include "actualizador/formatos_p256.hpp"

#include <algorithm>
#include <span>

#include "actualizador/der.hpp"
#include "actualizador/pem.hpp"

namespace tavoki {

using namespace der;  // las etiquetas y `elemento`

namespace {

using namespace std::string_view_literals;

// Contenidos de los OID id-ecPublicKey y prime256v1.
constexpr auto oid_clave_ec = "\x2a\x86\x48\xce\x3d\x02\x01"sv;
constexpr auto oid_p256 = "\x2a\x86\x48\xce\x3d\x03\x01\x07"sv;

template <std::size_t N>
std::string_view como_texto(const std::array<unsigned char, N>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), N};
}

// Un punto sin comprimir dentro de una BIT STRING: 0x00 (bits sobrantes), 0x04, X, Y.
std::expected<PuntoP256, std::string> leer_punto(std::optional<std::string_view> bits) {
    if (bits && bits->size() == 2 + 32 && (*bits)[0] == 0 && ((*bits)[1] == 2 || (*bits)[1] == 3))
        return std::unexpected("compressed P-256 points are not supported");
    if (!bits || bits->size() != 2 + 64 || (*bits)[0] != 0 || (*bits)[1] != 4)
        return std::unexpected("not a P-256 key");
    PuntoP256 punto;
    std::ranges::copy(bits->substr(2), punto.begin());
    return punto;
}

std::string bits_de(const PuntoP256& punto) {
    return std::string("\x00\x04", 2).append(como_texto(punto));
}

// El contenido del AlgorithmIdentifier de una clave P-256.
std::string algoritmo_p256() {
    return elemento(oid, oid_clave_ec) + elemento(oid, oid_p256);
}

// ECPrivateKey (SEC1): versión 1, d, [0] la curva (opcional), [1] el punto público.
std::expected<ClavePrivadaP256, std::string> leer_ec_privada(std::string_view der) {
    Lector exterior{der};
    auto cuerpo = exterior.leer(secuencia);
    if (!cuerpo) return std::unexpected("not a P-256 private key");
    Lector lector{*cuerpo};
    auto d = lector.leer_igual(entero, "\x01"sv) ? lector.leer(cadena_octetos) : std::nullopt;
    if (!d || d->empty() || d->size() > 32) return std::unexpected("not a P-256 private key");
    if (lector.mira(contexto_0)) {
        auto curva = lector.leer(contexto_0);
        if (!curva || !Lector{*curva}.leer_igual(oid, oid_p256))
            return std::unexpected("not a P-256 private key");
    }
    if (!lector.mira(contexto_1))
        return std::unexpected("the private key does not hold its public key");
    auto publica = lector.leer(contexto_1);
    if (!publica) return std::unexpected("not a P-256 private key");
    auto punto = leer_punto(Lector{*publica}.leer(cadena_bits));
    if (!punto) return std::unexpected(punto.error());
    ClavePrivadaP256 clave{};
    std::ranges::copy(*d, clave.d.begin() + static_cast<std::ptrdiff_t>(32 - d->size()));
    clave.publica = *punto;
    return clave;
}

// Un INTEGER positivo de hasta 32 bytes, en su forma mínima, a 32 bytes big-endian.
bool leer_entero(Lector& lector, unsigned char* destino) {
    auto valor = lector.leer(entero);
    if (!valor || valor->empty() || static_cast<unsigned char>((*valor)[0]) >= 0x80) return false;
    if ((*valor)[0] == 0) {
        if (valor->size() == 1 || static_cast<unsigned char>((*valor)[1]) < 0x80) return false;
        valor->remove_prefix(1);
    }
    if (valor->size() > 32) return false;
    std::fill_n(destino, 32, 0);
    std::ranges::copy(*valor, destino + 32 - valor->size());
    return true;
}

std::string escribir_entero(std::span<const unsigned char> valor) {
    while (valor.size() > 1 && valor[0] == 0) valor = valor.subspan(1);
    std::string contenido(valor[0] >= 0x80 ? 1 : 0, '\0');
    contenido.append(reinterpret_cast<const char*>(valor.data()), valor.size());
    return elemento(entero, contenido);
}

}  // namespace

std::expected<PuntoP256, std::string> leer_clave_publica(std::string_view texto) {
    auto der = bloque_pem(texto, "PUBLIC KEY");
    if (!der) return std::unexpected("not a PEM public key (-----BEGIN PUBLIC KEY-----)");
    Lector exterior{*der};
    auto cuerpo = exterior.leer(secuencia);
    if (!cuerpo || !exterior.resto.empty()) return std::unexpected("not a P-256 key");
    Lector lector{*cuerpo};
    if (!lector.leer_igual(secuencia, algoritmo_p256())) return std::unexpected("not a P-256 key");
    auto punto = leer_punto(lector.leer(cadena_bits));
    if (punto && !lector.resto.empty()) return std::unexpected("not a P-256 key");
    return punto;
}

std::expected<std::vector<PuntoP256>, std::string> leer_claves_publicas(std::string_view texto) {
    constexpr std::string_view inicio = "-----BEGIN PUBLIC KEY-----";
    constexpr std::string_view final = "-----END PUBLIC KEY-----";
    std::vector<PuntoP256> claves;
    for (auto desde = texto.find(inicio); desde != texto.npos; desde = texto.find(inicio, desde)) {
        auto hasta = texto.find(final, desde);
        auto bloque =
            texto.substr(desde, hasta == texto.npos ? texto.npos : hasta + final.size() - desde);
        auto clave = leer_clave_publica(bloque);
        if (!clave) return std::unexpected(clave.error());
        claves.push_back(*clave);
        desde += bloque.size();
    }
    if (claves.empty()) return std::unexpected("not a PEM public key (-----BEGIN PUBLIC KEY-----)");
    return claves;
}

std::string escribir_clave_publica(const PuntoP256& publica) {
    return pem("PUBLIC KEY", elemento(secuencia, elemento(secuencia, algoritmo_p256()) +
                                                     elemento(cadena_bits, bits_de(publica))));
}

std::expected<ClavePrivadaP256, std::string> leer_clave_privada(std::string_view texto) {
    if (texto.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != texto.npos ||
        texto.find("Proc-Type: 4,ENCRYPTED") != texto.npos)
        return std::unexpected("encrypted private keys are not supported");
    if (auto sec1 = bloque_pem(texto, "EC PRIVATE KEY")) return leer_ec_privada(*sec1);
    auto der = bloque_pem(texto, "PRIVATE KEY");
    if (!der) return std::unexpected("not a PEM private key (-----BEGIN PRIVATE KEY-----)");
    // PKCS#8: versión, algoritmo y la ECPrivateKey dentro de una OCTET STRING; los atributos
    // que puedan seguir no importan.
    Lector exterior{*der};
    auto cuerpo = exterior.leer(secuencia);
    Lector lector{cuerpo.value_or("")};
    if (!cuerpo || !lector.leer_igual(entero, "\x00"sv) ||
        !lector.leer_igual(secuencia, algoritmo_p256()))
        return std::unexpected("not a P-256 private key");
    auto interior = lector.leer(cadena_octetos);
    if (!interior) return std::unexpected("not a P-256 private key");
    return leer_ec_privada(*interior);
}

std::string escribir_clave_privada(const ClavePrivadaP256& clave) {
    // La forma que escribe `openssl genpkey`: sin la curva repetida dentro de la ECPrivateKey.
    auto ec = elemento(secuencia,
                       elemento(entero, "\x01"sv) + elemento(cadena_octetos, como_texto(clave.d)) +
                           elemento(contexto_1, elemento(cadena_bits, bits_de(clave.publica))));
    return pem("PRIVATE KEY", elemento(secuencia, elemento(entero, "\x00"sv) +
                                                      elemento(secuencia, algoritmo_p256()) +
                                                      elemento(cadena_octetos, ec)));
}

std::optional<FirmaP256> leer_firma(std::string_view der) {
    Lector exterior{der};
    auto cuerpo = exterior.leer(secuencia);
    if (!cuerpo || !exterior.resto.empty()) return std::nullopt;
    Lector lector{*cuerpo};
    FirmaP256 firma;
    if (!leer_entero(lector, firma.data()) || !leer_entero(lector, firma.data() + 32) ||
        !lector.resto.empty())
        return std::nullopt;
    return firma;
}

std::string escribir_firma(const FirmaP256& firma) {
    std::span<const unsigned char> rs(firma);
    return elemento(secuencia, escribir_entero(rs.first(32)) + escribir_entero(rs.last(32)));
}

}  // namespace tavoki
