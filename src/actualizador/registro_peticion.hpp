#pragma once
// Una línea del registro por petición: URL, estado, bytes, tiempo, proxy y, si falló, la causa
// real con el código y el texto de libcurl, el resultado de la verificación TLS y el error del
// sistema.
#include <curl/curl.h>

#include <string>

namespace tavoki {

void registrar_peticion(CURL* curl, const std::string& url, CURLcode codigo,
                        const char* texto_error);

}  // namespace tavoki
