#pragma once
// Busca, en un archivo leído a trozos, la clave privada con la que `publish --sign` firma, en
// las formas en que puede ir fuera de un PEM: su escalar en bruto (que va tal cual dentro de su
// DER, SEC1 o PKCS#8), en hexadecimal y en base64 (el "d" de una JWK). En PEM la encuentra
// ClavePemIncrustada, que da el DER de cada clave a `anadir_der`.
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/firma_p256.hpp"

namespace tavoki {

class ClaveFirmaIncrustada {
  public:
    explicit ClaveFirmaIncrustada(const EscalarP256& d);
    void anadir(std::string_view trozo);
    void anadir_der(std::string_view der);
    bool encontrada() const { return hallada_; }

  private:
    bool en(std::string_view texto) const;

    std::string bruto_;
    std::vector<std::string> formas_;
    std::size_t mas_larga_ = 0;
    std::string cola_;  // el final de lo leído: una forma puede caer entre dos trozos
    bool hallada_ = false;
};

}  // namespace tavoki
