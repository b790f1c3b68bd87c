#pragma once
// Certificados del servidor de prueba, hechos al vuelo una vez por proceso: una raíz de prueba
// con su hoja para "localhost" y 127.0.0.1, y las hojas defectuosas que piden las opciones.
#include <openssl/ssl.h>

#include <string>

#include "apoyo/servidor_prueba.hpp"

namespace tavoki::prueba {

// El contexto TLS de servidor con el certificado que piden las opciones. Lanza si OpenSSL falla.
SSL_CTX* contexto_tls_prueba(const OpcionesServidor& opciones);

// La raíz que firma todos los certificados salvo el de `raiz_ajena`.
const std::string& raiz_prueba_pem();

}  // namespace tavoki::prueba
