/*
 * Initialises OpenSSL without registering its cleanup to run at exit.
 */
#include "plataforma/biblioteca_tls.hpp"

#include <openssl/crypto.h>

namespace tavoki {

void preparar_biblioteca_tls() {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

}  // namespace tavoki
