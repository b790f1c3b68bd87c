#pragma once
// Los archivos de las claves y firmas P-256, en las formas de OpenSSL: clave pública PEM
// "PUBLIC KEY" (SubjectPublicKeyInfo), clave privada PEM "PRIVATE KEY" (PKCS#8, también se lee
// "EC PRIVATE KEY", SEC1) y firma DER (ECDSA-Sig-Value), la que comprueba `openssl dgst
// -verify`. Portables: el sistema sólo pone la aritmética (plataforma/firma_p256.hpp).
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/firma_p256.hpp"

namespace tavoki {

// El error dice por qué no es una clave P-256 utilizable.
std::expected<PuntoP256, std::string> leer_clave_publica(std::string_view pem);
// Todas las claves públicas de un texto con uno o más bloques PEM (la vieja y la nueva mientras
// se cambia de clave); cada bloque debe valer.
std::expected<std::vector<PuntoP256>, std::string> leer_claves_publicas(std::string_view pem);
std::string escribir_clave_publica(const PuntoP256& publica);

std::expected<ClavePrivadaP256, std::string> leer_clave_privada(std::string_view pem);
std::string escribir_clave_privada(const ClavePrivadaP256& clave);

// Sólo la codificación DER mínima, sin bytes de más: una firma cambiada de forma no vale.
std::optional<FirmaP256> leer_firma(std::string_view der);
std::string escribir_firma(const FirmaP256& firma);

}  // namespace tavoki
