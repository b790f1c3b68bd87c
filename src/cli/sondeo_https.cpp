/*
 * Makes one HTTPS request with libcurl and returns what each phase of it revealed. sondear points
 * the header, body and debug callbacks at a single local Sondeo, and they fill in the date, the
 * body and the TLS version while the transfer runs. Times, address, error details and the
 * certificate chain are read from the handle afterwards, whether or not the transfer worked, so a
 * failed probe still tells how far it got. Those reads need the handle alive, which is why its
 * cleanup waits for the end of the function.
 */
#include "cli/sondeo_https.hpp"

#include <memory>
#include <string_view>

#include "actualizador/cabecera_http.hpp"

namespace tavoki {
namespace {

constexpr std::size_t cuerpo_maximo = std::size_t{256} << 20;  // como el motor

// libcurl takes a return value other than n as an error and aborts the transfer. When a redirect
// is followed, the headers of each response pass through here, so the last Date seen is the one
// kept.
std::size_t al_llegar_cabecera(char* datos, std::size_t, std::size_t n, void* usuario) {
    std::string_view linea(datos, n);
    if (empieza_sin_mayusculas(linea, "date:"))
        static_cast<Sondeo*>(usuario)->fecha = sin_blancos(linea.substr(5));
    return n;
}

std::size_t al_llegar_cuerpo(char* datos, std::size_t, std::size_t n, void* usuario) {
    auto& cuerpo = static_cast<Sondeo*>(usuario)->cuerpo;
    // Subtracting from the limit avoids the overflow that adding n to the size could cause, and
    // the body never passes the limit, so the difference cannot wrap. With 10 bytes of room, a
    // block of 11 returns 0 and libcurl ends with a write error.
    if (n > cuerpo_maximo - cuerpo.size()) return 0;
    cuerpo.append(datos, n);
    return n;
}

// La versión de TLS sólo la cuenta el texto informativo de libcurl ("SSL connection using
// TLSv1.3 / …" con OpenSSL).
int al_depurar(CURL*, curl_infotype tipo, char* datos, std::size_t n, void* usuario) {
    if (tipo != CURLINFO_TEXT) return 0;
    std::string_view texto(datos, n);
    auto tls = texto.find("TLSv1.");
    // The six characters of "TLSv1." plus the digit after them, as in "TLSv1.3".
    if (texto.find("SSL connection using") != texto.npos && tls != texto.npos)
        static_cast<Sondeo*>(usuario)->protocolo = std::string(texto.substr(tls, 7));
    return 0;
}

// The list and its texts belong to the handle, so they are copied into the Sondeo before cleanup.
// Without CURLOPT_CERTINFO set before the transfer there would be nothing to read.
void leer_cadena(CURL* curl, Sondeo& sondeo) {
    curl_certinfo* cadena = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CERTINFO, &cadena) != CURLE_OK || !cadena) return;
    for (int i = 0; i < cadena->num_of_certs; ++i) {
        CertificadoServido certificado;
        for (auto* campo = cadena->certinfo[i]; campo; campo = campo->next) {
            std::string_view texto(campo->data);
            auto valor = [&](std::string_view nombre) {
                return sin_blancos(texto.substr(nombre.size()));
            };
            if (texto.starts_with("Subject:")) certificado.sujeto = valor("Subject:");
            if (texto.starts_with("Issuer:")) certificado.emisor = valor("Issuer:");
            if (texto.starts_with("Start date:")) certificado.desde = valor("Start date:");
            if (texto.starts_with("Expire date:")) certificado.hasta = valor("Expire date:");
        }
        sondeo.cadena.push_back(std::move(certificado));
    }
}

double segundos(CURL* curl, CURLINFO dato) {
    // Stays at zero if the query fails; 250000 comes out as 0.25. libcurl counts these times from
    // the start of the transfer, so the TLS figure includes the lookup and the connection.
    curl_off_t microsegundos = 0;
    curl_easy_getinfo(curl, dato, &microsegundos);
    return static_cast<double>(microsegundos) / 1e6;
}

}  // namespace

Sondeo sondear(const PeticionSondeo& peticion) {
    Sondeo sondeo;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> manejador(curl_easy_init(),
                                                                  &curl_easy_cleanup);
    CURL* curl = manejador.get();
    if (!curl) {
        sondeo.codigo = CURLE_OUT_OF_MEMORY;
        return sondeo;
    }
    char texto_error[CURL_ERROR_SIZE] = "";
    // libcurl keeps only the pointer to these bytes, so the request's PEM text must stay unchanged
    // until the transfer ends.
    curl_blob raices{const_cast<char*>(peticion.raices_pem.data()), peticion.raices_pem.size(),
                     CURL_BLOB_NOCOPY};
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> cabeceras(
        curl_slist_append(nullptr, "Cache-Control: no-cache"), &curl_slist_free_all);
    // Las mismas reglas de conexión que el motor: sólo https, sólo las raíces dadas.
    curl_easy_setopt(curl, CURLOPT_URL, peticion.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, texto_error);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "TavoKI-Launcher/0.1.0");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, cabeceras.get());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 30'000L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    // Clears the default certificate file and folder, which would otherwise add their authorities
    // to those in the blob.
    curl_easy_setopt(curl, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &raices);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, peticion.verificar ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, peticion.verificar ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    // Keeps a proxy's reply to CONNECT away from the header callback, where its Date could pass
    // for the server's.
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, peticion.solo_conectar ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, al_llegar_cabecera);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sondeo);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, al_llegar_cuerpo);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sondeo);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, al_depurar);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &sondeo);
    // Without verbose mode libcurl does not call the debug function, and the TLS version would
    // stay empty.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);

    sondeo.codigo = curl_easy_perform(curl);
    sondeo.texto_error = texto_error;
    curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &sondeo.verificacion);
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &sondeo.error_so);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &sondeo.estado);
    sondeo.nombre_s = segundos(curl, CURLINFO_NAMELOOKUP_TIME_T);
    sondeo.conexion_s = segundos(curl, CURLINFO_CONNECT_TIME_T);
    sondeo.tls_s = segundos(curl, CURLINFO_APPCONNECT_TIME_T);
    sondeo.total_s = segundos(curl, CURLINFO_TOTAL_TIME_T);
    char* ip = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip) sondeo.ip = ip;
    leer_cadena(curl, sondeo);
    return sondeo;
}

}  // namespace tavoki
