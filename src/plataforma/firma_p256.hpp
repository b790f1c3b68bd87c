#pragma once
// ECDSA sobre P-256 con SHA-256, con la implementación del sistema (OpenSSL en Linux, CNG en
// Windows). Claves y firmas van en bruto, enteros big-endian de 32 bytes: los formatos de
// archivo (PEM, DER) son portables y no dependen del sistema.
#include <array>
#include <expected>
#include <string>
#include <string_view>

namespace tavoki {

using PuntoP256 = std::array<unsigned char, 64>;    // X || Y de la clave pública
using EscalarP256 = std::array<unsigned char, 32>;  // d, la clave privada
using FirmaP256 = std::array<unsigned char, 64>;    // r || s

struct ClavePrivadaP256 {
    EscalarP256 d;
    PuntoP256 publica;
};

// Si `firma` es una firma de `mensaje` (resumido con SHA-256) con la clave `publica`. Un
// punto fuera de la curva, o r o s fuera de rango, no verifican nada.
bool verificar_p256(const PuntoP256& publica, std::string_view mensaje, const FirmaP256& firma);

// Una clave nueva, con el generador aleatorio del sistema.
std::expected<ClavePrivadaP256, std::string> generar_p256();

// Firma `mensaje` (resumido con SHA-256). Una clave cuya parte pública no corresponde a `d`
// es un fallo.
std::expected<FirmaP256, std::string> firmar_p256(const ClavePrivadaP256& clave,
                                                  std::string_view mensaje);

}  // namespace tavoki
