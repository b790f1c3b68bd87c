#include "plataforma/biblioteca_tls.hpp"

namespace tavoki {

// libcurl usa Schannel, la biblioteca de TLS del sistema: no hay nada que preparar.
void preparar_biblioteca_tls() {}

}  // namespace tavoki
