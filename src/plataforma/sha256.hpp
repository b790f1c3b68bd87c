#pragma once
// SHA-256 por partes, con la implementación del sistema (OpenSSL en Linux, CNG en Windows).
#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace tavoki {

using DigestSha256 = std::array<unsigned char, 32>;

class Sha256 {
  public:
    Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256();

    // false si el sistema no ofrece el algoritmo; entonces nada más sirve.
    bool disponible() const { return contexto_ != nullptr; }
    void anadir(std::span<const unsigned char> datos);
    // Una sola vez; nada si el sistema falla.
    std::optional<DigestSha256> terminar();

  private:
    void* contexto_ = nullptr;  // EVP_MD_CTX* en POSIX, BCRYPT_HASH_HANDLE en Windows
};

}  // namespace tavoki
