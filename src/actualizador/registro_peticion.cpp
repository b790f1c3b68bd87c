/*
 * Writes one log line per curl request, from what the handle reports after the transfer. The
 * common part gives status, size, times and proxy; a success ends there at info level. A failure
 * adds its cause, curl's code and text and, where present, the TLS verification result and the
 * system error.
 */
#include "actualizador/registro_peticion.hpp"

#include <cstdio>
#include <system_error>

#include "actualizador/causa_fallo.hpp"
#include "actualizador/proxy_entorno.hpp"
#include "plataforma/error_sistema.hpp"
#include "plataforma/registro_diagnostico.hpp"

namespace tavoki {
namespace {

std::string segundos(curl_off_t microsegundos) {
    char texto[32];
    // Curl reports whole microseconds: 1234567 becomes "1.235 s".
    std::snprintf(texto, sizeof texto, "%.3f s", static_cast<double>(microsegundos) / 1e6);
    return texto;
}

}  // namespace

void registrar_peticion(CURL* curl, const std::string& url, CURLcode codigo,
                        const char* texto_error) {
    if (!registro_activo()) return;
    long estado = 0, verificacion = 0, error_so = 0;
    curl_off_t bytes = 0, total = 0, conexion = 0, tls = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &estado);
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
    curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &total);
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &conexion);
    curl_easy_getinfo(curl, CURLINFO_APPCONNECT_TIME_T, &tls);
    std::string linea = "GET " + url + " -> ";
    // The code stays 0 when no response arrived, as with a refused connection.
    linea += estado ? std::to_string(estado) : std::string("no response");
    linea += ", " + std::to_string(bytes) + " bytes in " + segundos(total);
    // Both times count from the start of the request, so connect 0.050 s and tls 0.120 s mean a
    // handshake of about 70 ms.
    if (conexion > 0) linea += " (connect " + segundos(conexion) + ", tls " + segundos(tls) + ")";
    auto proxy = proxy_entorno();
    linea += proxy ? ", proxy " + proxy->url + " from " + proxy->variable +
                         (proxy->sin_proxy.empty() ? "" : " (no_proxy " + proxy->sin_proxy + ")")
                   : std::string(", no proxy");
    if (codigo == CURLE_OK) return registrar_info(linea);

    // The error buffer may be null or empty; curl's generic text for the code then takes its
    // place.
    std::string texto = texto_error && *texto_error ? texto_error : curl_easy_strerror(codigo);
    linea += "; failed: " + causa_fallo(codigo, texto) + " (curl " +
             std::to_string(static_cast<int>(codigo)) + ": " + texto + ")";
    if (curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verificacion) == CURLE_OK &&
        verificacion != 0)
        linea += ", TLS verify result " + std::to_string(verificacion);
    // Zero means no system error was recorded, so nothing is added.
    if (curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &error_so) == CURLE_OK && error_so != 0)
        linea += ", " + texto_error_so(
                            std::error_code(static_cast<int>(error_so), std::system_category()));
    // Un corte del propio lanzador (estado no esperado, disco) lo cuenta quien lo pidió.
    registrar(codigo == CURLE_WRITE_ERROR ? NivelRegistro::info : NivelRegistro::aviso, linea);
}

}  // namespace tavoki
