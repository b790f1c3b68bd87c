/*
 * Runs a chain of checks on what an update depends on and renders the result as text, JSON or an
 * exit code. The steps share one list and add to it in order: the network probe yields the
 * manifest body, the signature and version checks turn it into a parsed manifest, and the folder
 * check compares its sizes with the disk. A failed step usually marks those that depend on it as
 * skipped, while the folder and the web runtime are examined even when the network is down.
 */
#include "cli/doctor.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <span>
#include <system_error>

#include <nlohmann/json.hpp>

#include "actualizador/cache.hpp"
#include "actualizador/carpeta.hpp"
#include "actualizador/causa_fallo.hpp"
#include "actualizador/cliente_http.hpp"
#include "actualizador/firma_manifiesto.hpp"
#include "actualizador/frases_http.hpp"
#include "actualizador/hexadecimal.hpp"
#include "actualizador/lector_manifiesto.hpp"
#include "actualizador/proxy_entorno.hpp"
#include "actualizador/version_manifiesto.hpp"
#include "cli/sondeo_https.hpp"
#include "cli/tamano_legible.hpp"
#include "plataforma/archivo_escritura.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/estado_archivo.hpp"
#include "plataforma/registro_diagnostico.hpp"
#include "plataforma/runtime_web.hpp"
#include "plataforma/ruta_texto.hpp"
#include "plataforma/sha256.hpp"

namespace tavoki {
namespace {

std::string segundos(double valor) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%.3f s", valor);
    return texto;
}

std::string anfitrion_de(const std::string& url) {
    std::string anfitrion;
    CURLU* partes = curl_url();
    char* valor = nullptr;
    if (partes && curl_url_set(partes, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(partes, CURLUPART_HOST, &valor, 0) == CURLUE_OK && valor)
        anfitrion = valor;
    // curl_free and curl_url_cleanup both accept null, so the same two lines serve a failed
    // allocation or parse. The host was copied into a std::string before this, since the buffer
    // ends here.
    curl_free(valor);
    curl_url_cleanup(partes);
    return anfitrion;
}

// La causa con lo que dijeron libcurl y la biblioteca de TLS, para quien da soporte.
std::string causa_completa(const Sondeo& sondeo) {
    std::string texto =
        sondeo.texto_error.empty() ? curl_easy_strerror(sondeo.codigo) : sondeo.texto_error;
    std::string causa = causa_fallo(sondeo.codigo, texto) + " (curl " +
                        std::to_string(static_cast<int>(sondeo.codigo)) + ": " + texto + ")";
    if (sondeo.verificacion != 0)
        causa += ", TLS verify result " + std::to_string(sondeo.verificacion);
    return causa;
}

std::string describir_cadena(const std::vector<CertificadoServido>& cadena) {
    std::string texto;
    for (const auto& c : cadena) {
        texto += texto.empty() ? "served: " : "; ";
        texto += c.sujeto;
        // Schannel no siempre da las fechas.
        if (!c.desde.empty() || !c.hasta.empty()) texto += " (" + c.desde + " to " + c.hasta + ")";
    }
    return texto.empty() ? "no chain reported" : texto;
}

// Codes that put the failure in the TLS step. A code left out here goes on down red() and is
// reported under the manifest step instead.
bool es_fallo_tls(CURLcode codigo) {
    return codigo == CURLE_PEER_FAILED_VERIFICATION || codigo == CURLE_SSL_CONNECT_ERROR ||
           codigo == CURLE_SSL_CACERT_BADFILE || codigo == CURLE_SSL_CERTPROBLEM ||
           codigo == CURLE_SSL_CIPHER || codigo == CURLE_SSL_ISSUER_ERROR;
}

std::string resumen_hex(std::string_view bytes) {
    Sha256 sha;
    sha.anadir(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    auto digest = sha.terminar();
    return digest ? hexadecimal(*digest) : std::string();
}

// Holds a reference to the settings, so these must outlive it. In a step, bien has three states:
// true for passed, false for failed, and empty for not checked, which counts as neither.
struct Diagnostico {
    const AjustesLanzador& ajustes;
    std::vector<PasoDoctor> pasos;

    // Logs before storing, because nombre and detalle are moved into the list afterwards. Only a
    // real failure is logged as a warning; value_or(true) keeps a skipped step at info level.
    void paso(std::string nombre, std::optional<bool> bien, std::string detalle) {
        registrar(
            bien.value_or(true) ? NivelRegistro::info : NivelRegistro::aviso,
            "doctor " + nombre + ": " + (bien ? (*bien ? "OK " : "FAIL ") : "SKIP ") + detalle);
        pasos.push_back({std::move(nombre), bien, std::move(detalle)});
    }
    void omitir(std::initializer_list<const char*> nombres, const std::string& motivo) {
        for (const char* nombre : nombres) paso(nombre, std::nullopt, motivo);
    }

    // Red: proxy, nombre, conexión, TLS, manifiesto y reloj. El cuerpo del manifiesto, si llegó.
    std::optional<std::string> red() {
        const auto& http = ajustes.motor.http;
        auto proxy = proxy_entorno();
        std::string url = http.base + "/manifest.json";
        auto anfitrion = anfitrion_de(url);
        // This probe feeds the steps below. They go from the outermost layer inwards, and each
        // passes when the curl code is not one of its own, so they must stay in this order: a
        // later test takes for granted that the earlier causes are ruled out.
        auto sondeo = sondear({.url = url, .raices_pem = http.raices_pem});
        bool con_proxy = proxy.has_value();
        std::string detalle_proxy =
            proxy ? proxy->url + " from " + proxy->variable +
                        (proxy->sin_proxy.empty() ? "" : ", no_proxy " + proxy->sin_proxy)
                  : "none (https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY unset)";
        bool falla_proxy =
            con_proxy && (sondeo.codigo == CURLE_COULDNT_RESOLVE_PROXY ||
                          sondeo.codigo == CURLE_COULDNT_CONNECT ||
                          sondeo.texto_error.find("CONNECT tunnel failed") != std::string::npos);
        if (falla_proxy) {
            paso("proxy", false, detalle_proxy + ": " + causa_completa(sondeo));
            omitir({"name", "connect", "tls", "manifest", "clock"}, "the proxy failed");
            return std::nullopt;
        }
        paso("proxy", true, detalle_proxy);

        if (sondeo.codigo == CURLE_COULDNT_RESOLVE_HOST) {
            paso("name", false, anfitrion + ": " + causa_completa(sondeo));
            omitir({"connect", "tls", "manifest", "clock"}, "the host name did not resolve");
            return std::nullopt;
        }
        paso("name", true,
             con_proxy ? anfitrion + ": resolved by the proxy"
                       : anfitrion + " -> " + (sondeo.ip.empty() ? "resolved" : sondeo.ip) +
                             " in " + segundos(sondeo.nombre_s));
        // A timeout belongs to this step only if no connection time was recorded. With conexion_s
        // at 0.040 the connection had been made, so the same code passes here and is reported
        // further down, under the manifest.
        if (sondeo.codigo == CURLE_COULDNT_CONNECT ||
            (sondeo.codigo == CURLE_OPERATION_TIMEDOUT && sondeo.conexion_s == 0)) {
            paso("connect", false, anfitrion + ": " + causa_completa(sondeo));
            omitir({"tls", "manifest", "clock"}, "no connection");
            return std::nullopt;
        }
        paso("connect", true,
             (con_proxy ? "through the proxy" : sondeo.ip) + " in " + segundos(sondeo.conexion_s));

        if (es_fallo_tls(sondeo.codigo)) {
            // La cadena que sirvió el servidor, vista sin verificar y sin pedir nada.
            auto cadena = sondear({.url = url,
                                   .raices_pem = http.raices_pem,
                                   .verificar = false,
                                   .solo_conectar = true});
            // The cause comes from the first, verified probe. The second one only adds the
            // certificates, and if it brought none the text ends in "no chain reported".
            paso("tls", false, causa_completa(sondeo) + "; " + describir_cadena(cadena.cadena));
            omitir({"manifest", "clock"}, "TLS refused");
            return std::nullopt;
        }
        std::string validada =
            sondeo.cadena.empty() ? "" : ", validated by " + sondeo.cadena.back().emisor;
        paso("tls", true,
             (sondeo.protocolo.empty() ? std::string("protocol not reported") : sondeo.protocolo) +
                 validada + "; " + describir_cadena(sondeo.cadena));

        // Takes the codes no earlier step claimed, such as a timeout once connected. The clock is
        // skipped because its Date header comes with the answer.
        if (sondeo.codigo != CURLE_OK) {
            paso("manifest", false, url + ": " + causa_completa(sondeo));
            omitir({"clock"}, "no answer");
            return std::nullopt;
        }
        std::string detalle = url + ": " + codigo_con_frase(sondeo.estado) + ", " +
                              std::to_string(sondeo.cuerpo.size()) + " bytes in " +
                              segundos(sondeo.total_s);
        // With another status the body is not parsed: an error page would only add a misleading
        // parse error to the HTTP reason.
        bool manifiesto_bien = sondeo.estado == 200;
        if (manifiesto_bien) {
            auto leido = leer_manifiesto(sondeo.cuerpo);
            manifiesto_bien = leido.has_value();
            detalle +=
                leido ? ", " + std::to_string(leido->count) + " files published " + leido->generated
                      : ", unreadable: " + leido.error();
        }
        paso("manifest", manifiesto_bien, detalle);
        // Runs before the early return because an answer with an error status, or with an
        // unreadable manifest, can still carry a Date header.
        reloj(sondeo.fecha);
        if (!manifiesto_bien) return std::nullopt;
        // Hands on the raw text rather than the parsed manifest, since firma() checks the
        // signature and takes the digest over this exact text.
        return std::move(sondeo.cuerpo);
    }

    void reloj(const std::string& fecha) {
        if (fecha.empty()) return paso("clock", std::nullopt, "the server sent no Date header");
        auto servidor = curl_getdate(fecha.c_str(), nullptr);
        if (servidor < 0) return paso("clock", std::nullopt, "unreadable Date: " + fecha);
        auto local = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
        // Positive means the local clock is ahead: local 10000 against server 6400 gives 3600,
        // which still passes, while 3601 fails.
        auto desfase = static_cast<std::int64_t>(local) - static_cast<std::int64_t>(servidor);
        auto magnitud = desfase < 0 ? -desfase : desfase;
        std::string detalle = "server Date " + fecha + "; local clock " +
                              (desfase == 0 ? std::string("agrees")
                                            : (desfase > 0 ? "ahead by " : "behind by ") +
                                                  std::to_string(magnitud) + " s");
        // El margen que el lanzador da a la caducidad de un manifiesto firmado.
        paso("clock", magnitud <= holgura_caducidad,
             magnitud <= holgura_caducidad
                 ? detalle
                 : detalle + " (more than " + std::to_string(holgura_caducidad) +
                       " s: fix the date, time and time zone)");
    }

    // Firma y versión (con clave). El manifiesto leído, si se pudo.
    std::optional<Manifiesto> firma(const std::optional<std::string>& cuerpo,
                                    const std::filesystem::path& carpeta) {
        const auto& http = ajustes.motor.http;
        if (!cuerpo) {
            omitir({"signature", "version"}, "no manifest");
            return std::nullopt;
        }
        // Without a publisher key, signature and version both pass as not required, but the
        // manifest is still parsed and returned, because the disk step needs it.
        if (http.clave_publicador.empty()) {
            paso("signature", true, "not required (no publisher key)");
        } else {
            auto cliente = crear_cliente(http);
            if (!cliente) {
                paso("signature", false, cliente.error());
                omitir({"version"}, "no signature");
                return std::nullopt;
            }
            // comprobar_firma returns a failure, or nothing when the signature holds. Stopping
            // here keeps the contents of an unverified manifest out of the version and disk steps.
            if (auto fallo = comprobar_firma(**cliente, *cuerpo, http.clave_publicador)) {
                paso("signature", false, fallo->mensaje);
                omitir({"version"}, "no signature");
                return std::nullopt;
            }
            paso("signature", true, "manifest.json.sig verifies with the publisher key");
        }
        auto manifiesto = leer_manifiesto(*cuerpo);
        if (!manifiesto) {
            paso("version", false, "the manifest could not be read: " + manifiesto.error());
            return std::nullopt;
        }
        if (http.clave_publicador.empty()) {
            paso("version", true, "not required (no publisher key)");
            return std::move(*manifiesto);
        }
        auto ahora = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
        // The result is a sentence explaining the refusal, or nothing if accepted, so the step's
        // verdict is its negation.
        auto rechazo = juzgar_version(manifiesto->version, resumen_hex(*cuerpo),
                                      leer_version_aceptada(carpeta), http.canal,
                                      http.secuencia_minima, ahora);
        const auto& v = manifiesto->version;
        paso("version", !rechazo,
             rechazo ? *rechazo
                     : "sequence " + std::to_string(v.sequence.value_or(0)) + ", channel " +
                           v.channel.value_or("") +
                           (v.expires ? ", expires " + fecha_utc(*v.expires) : ""));
        // Returned even if the version was refused: the folder step uses it just to work out
        // sizes.
        return std::move(*manifiesto);
    }

    void carpeta(const std::string& dir, const std::optional<Manifiesto>& manifiesto) {
        auto ruta = ruta_desde_texto(dir);
        if (!es_carpeta(ruta)) {
            paso("folder", false, dir + ": not found");
            omitir({"disk", "cache"}, "no folder");
            return;
        }
        // Como escribe una descarga: un temporal en la raíz de la carpeta, borrado enseguida.
        auto prueba = ruta / ".tavo-doctor.tmp";
        ArchivoEscritura archivo;
        // Each call runs only if the one before succeeded, so escrito ends up with the first
        // error.
        auto escrito = archivo.abrir(prueba, Apertura::desde_cero);
        if (escrito) escrito = archivo.escribir("doctor");
        if (escrito) escrito = archivo.terminar();
        (void)borrar_archivo(prueba);
        paso("folder", escrito.has_value(),
             escrito ? dir + ": exists, writable" : dir + ": not writable: " + escrito.error());

        std::error_code error;
        auto espacio = std::filesystem::space(ruta, error);
        if (error) {
            paso("disk", std::nullopt, "free space unknown: " + error.message());
        } else if (!manifiesto) {
            paso("disk", std::nullopt,
                 tamano_legible(espacio.available) + " free; no manifest to compare with");
        } else {
            // Lo que falta o cambió de tamaño: lo menos que bajará una actualización.
            std::uint64_t faltan = 0;
            // A file counts in full if its path is rejected, its state cannot be obtained or its
            // size differs. With a 500-byte file missing, a 300-byte one that has 200 on disk and
            // one of equal size, faltan is 800. Changed contents of the same size go unseen, hence
            // "at least" in the message.
            for (const auto& entrada : manifiesto->files) {
                auto local = archivo_local(ruta, entrada.path);
                auto estado = local ? estado_archivo(*local) : std::unexpected(local.error());
                if (!estado || estado->tamano != entrada.size) faltan += entrada.size;
            }
            paso("disk", espacio.available >= faltan,
                 tamano_legible(espacio.available) + " free for at least " +
                     tamano_legible(faltan) + " to download");
        }

        // Asked separately because an empty cache does not tell an absent file from one that gave
        // no entries. Neither case fails the step: the cost is only a slower check.
        bool hay_cache = estado_archivo(ruta / nombre_cache).has_value();
        auto cache = cargar_cache(ruta);
        paso("cache", true,
             hay_cache
                 ? std::string(nombre_cache) + ": " + std::to_string(cache.size()) + " entries" +
                       (cache.size() == 0 ? " (unreadable or empty: the next check reads "
                                            "every file)"
                                          : "")
                 : std::string(nombre_cache) + ": none yet (the first check reads every file)");
    }

    // Sin él la ventana no se abre, aunque todo lo demás pase.
    void runtime() {
        auto runtime = runtime_web();
        if (!runtime) return;
        paso("webview2", runtime->version.has_value(),
             runtime->version ? runtime->nombre + " " + *runtime->version
                              : runtime->nombre +
                                    " not installed: the launcher cannot open its "
                                    "window; install it from " +
                                    runtime->pagina);
    }
};

}  // namespace

// The order matters: red() gives the body that firma() needs, and firma() the manifest that
// carpeta() compares with the disk. Either may be empty, and the steps that need it are then
// skipped.
std::vector<PasoDoctor> diagnosticar(const AjustesLanzador& ajustes, const std::string& dir) {
    Diagnostico diagnostico{ajustes, {}};
    auto cuerpo = diagnostico.red();
    auto manifiesto = diagnostico.firma(cuerpo, ruta_desde_texto(dir));
    diagnostico.carpeta(dir, manifiesto);
    diagnostico.runtime();
    return std::move(diagnostico.pasos);
}

namespace {

// An empty optional does not compare equal to false, so a skipped step is not taken for a failure.
// The pointer refers into pasos and holds only while that vector lives unchanged.
const PasoDoctor* primer_fallo(const std::vector<PasoDoctor>& pasos) {
    for (const auto& p : pasos)
        if (p.bien == false) return &p;
    return nullptr;
}

}  // namespace

std::string informe_texto(const std::vector<PasoDoctor>& pasos) {
    std::string texto;
    for (const auto& p : pasos) {
        std::string nombre = p.nombre;
        // Pads to ten columns so the verdicts line up: "tls" gains seven spaces. Taking the larger
        // size keeps resize from cutting a longer name.
        nombre.resize(std::max<std::size_t>(nombre.size(), 10), ' ');
        texto += nombre + (p.bien ? (*p.bien ? "OK    " : "FAIL  ") : "SKIP  ") + p.detalle + "\n";
    }
    auto fallo = primer_fallo(pasos);
    texto += fallo ? "First failing step: " + fallo->nombre + "\n" : "All checks passed.\n";
    return texto;
}

std::string informe_json(const std::vector<PasoDoctor>& pasos) {
    nlohmann::json lista = nlohmann::json::array();
    for (const auto& p : pasos)
        lista.push_back({{"step", p.nombre},
                         {"ok", p.bien ? nlohmann::json(*p.bien) : nlohmann::json(nullptr)},
                         {"detail", p.detalle}});
    auto fallo = primer_fallo(pasos);
    // Written on one line. If a detail carries text that is not valid UTF-8, dump would throw by
    // default; here the bad bytes are replaced instead.
    return nlohmann::json{{"steps", lista},
                          {"first_failure", fallo ? nlohmann::json(fallo->nombre) : nullptr}}
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int salida_doctor(const std::vector<PasoDoctor>& pasos) {
    return primer_fallo(pasos) ? 1 : 0;
}

}  // namespace tavoki
