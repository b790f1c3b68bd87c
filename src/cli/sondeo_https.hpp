#pragma once
// Una petición a la vista de `doctor`: cada fase con su tiempo, la cadena que sirvió el
// servidor, su cabecera Date y, si falló, lo que dijeron libcurl y la biblioteca de TLS.
#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavoki {

struct CertificadoServido {
    std::string sujeto;
    std::string emisor;
    std::string desde;  // como los da libcurl: "Dec 17 10:00:00 2026 GMT"
    std::string hasta;
};

struct Sondeo {
    CURLcode codigo = CURLE_OK;
    std::string texto_error;  // el búfer de error de libcurl
    long verificacion = 0;    // CURLINFO_SSL_VERIFYRESULT (OpenSSL)
    long error_so = 0;
    long estado = 0;
    double nombre_s = 0, conexion_s = 0, tls_s = 0, total_s = 0;
    std::string ip;
    std::string protocolo;  // "TLSv1.3", si la biblioteca de TLS lo cuenta
    std::vector<CertificadoServido> cadena;
    std::string fecha;  // la cabecera Date, tal cual
    std::string cuerpo;
};

struct PeticionSondeo {
    std::string url;
    std::string raices_pem;
    bool verificar = true;
    bool solo_conectar = false;  // la conexión y el saludo TLS, sin petición HTTP
};

Sondeo sondear(const PeticionSondeo& peticion);

}  // namespace tavoki
