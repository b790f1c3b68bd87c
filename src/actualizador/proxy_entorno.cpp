/*
 * Picks the first non-empty proxy variable from the environment and reduces its value to a form
 * without credentials, together with the exclusion list that goes with it.
 */
#include "actualizador/proxy_entorno.hpp"

#include <curl/curl.h>

#include <cstdlib>

namespace tavoki {

std::string sin_credenciales(std::string_view url) {
    std::string texto(url);
    CURLU* partes = curl_url();
    std::string limpia;
    if (partes &&
        curl_url_set(partes, CURLUPART_URL, texto.c_str(), CURLU_GUESS_SCHEME) == CURLUE_OK &&
        curl_url_set(partes, CURLUPART_USER, nullptr, 0) == CURLUE_OK &&
        curl_url_set(partes, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
        curl_url_set(partes, CURLUPART_OPTIONS, nullptr, 0) == CURLUE_OK) {
        char* resultado = nullptr;
        if (curl_url_get(partes, CURLUPART_URL, &resultado, 0) == CURLUE_OK && resultado)
            limpia = resultado;
        // The string belongs to libcurl and must go back through curl_free, which accepts null.
        curl_free(resultado);
    }
    curl_url_cleanup(partes);
    if (!limpia.empty()) return limpia;
    // Ilegible para curl: nada antes de la última '@' puede salir.
    auto arroba = texto.rfind('@');
    // The last '@' counts because a password may contain one: "u:p@ss@host:80" leaves "host:80".
    return arroba == std::string::npos ? texto : texto.substr(arroba + 1);
}

std::optional<ProxyEntorno> proxy_entorno() {
    // El orden en que libcurl los mira para una URL https.
    for (const char* nombre : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* valor = std::getenv(nombre);
        // An empty variable counts as unset, and the search moves on to the next name.
        if (!valor || !*valor) continue;
        ProxyEntorno proxy{nombre, sin_credenciales(valor), ""};
        for (const char* excepcion : {"no_proxy", "NO_PROXY"}) {
            const char* lista = std::getenv(excepcion);
            if (lista && *lista) {
                proxy.sin_proxy = lista;
                break;
            }
        }
        return proxy;
    }
    return std::nullopt;
}

}  // namespace tavoki
