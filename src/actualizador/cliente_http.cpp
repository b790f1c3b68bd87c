#include "actualizador/cliente_http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "actualizador/cabecera_http.hpp"
#include "actualizador/manejadores_curl.hpp"
#include "actualizador/registro_peticion.hpp"
#include "plataforma/biblioteca_tls.hpp"

namespace tavoki {

namespace {

constexpr const char* agente = "TavoKI-Launcher/0.1.0";
constexpr const char* fallo_construccion = "builder error";
constexpr const char* fallo_cuerpo = "error decoding response body";

FalloHttp fallo_envio(std::string_view url) {
    return {TipoFalloHttp::envio, "error sending request for url (" + std::string(url) + ")"};
}

FalloHttp fallo_redireccion(std::string_view url) {
    return {TipoFalloHttp::redireccion,
            "error following redirect for url (" + std::string(url) + ")"};
}

bool es_url_https(const std::string& url) {
    CURLU* partes = curl_url();
    if (!partes) return false;
    bool valida = false;
    char* esquema = nullptr;
    char* anfitrion = nullptr;
    if (curl_url_set(partes, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(partes, CURLUPART_SCHEME, &esquema, 0) == CURLUE_OK &&
        curl_url_get(partes, CURLUPART_HOST, &anfitrion, 0) == CURLUE_OK)
        valida = std::string_view(esquema) == "https" && *anfitrion != '\0';
    curl_free(esquema);
    curl_free(anfitrion);
    curl_url_cleanup(partes);
    return valida;
}

}  // namespace

struct ClienteHttp {
    AjustesHttp ajustes;
    CURLSH* compartido = nullptr;
    // Un cerrojo por clase de dato compartido: conexiones, DNS y sesiones TLS.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> cerrojos;

    ClienteHttp() = default;
    ClienteHttp(const ClienteHttp&) = delete;
    ClienteHttp& operator=(const ClienteHttp&) = delete;
    ManejadoresCurl manejadores;

    ~ClienteHttp() {
        // Los manejadores siguen unidos al reparto: primero ellos.
        manejadores.vaciar();
        if (compartido) curl_share_cleanup(compartido);
    }
};

namespace {

void bloquear_dato(CURL*, curl_lock_data dato, curl_lock_access, void* usuario) {
    static_cast<ClienteHttp*>(usuario)->cerrojos[dato].lock();
}

void liberar_dato(CURL*, curl_lock_data dato, void* usuario) {
    static_cast<ClienteHttp*>(usuario)->cerrojos[dato].unlock();
}

// Lo que una transferencia sabe de sí misma mientras curl la lleva.
struct Transferencia {
    CURL* curl = nullptr;
    const Receptor* receptor = nullptr;
    long codigo = 0;              // de la respuesta que se entrega
    bool cabecera_final = false;  // llegó la cabecera de la respuesta que se entrega
    bool con_ubicacion = false;   // la cabecera en curso trae Location
    bool redirigiendo = false;    // curl va a seguir la última cabecera recibida
    std::string url_redirigida;   // la URL cuya respuesta pidió la redirección
    std::optional<std::string> mensaje_receptor;
    // Plazo de lectura: se reinicia al enviar la petición, con la cabecera y con cada dato.
    std::chrono::milliseconds espera{};
    std::chrono::steady_clock::time_point ultimo_dato = std::chrono::steady_clock::now();
    curl_off_t recibido = 0;
    Validadores validadores;  // de la cabecera en curso
};

bool empezar(Transferencia& t) {
    t.cabecera_final = true;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &t.codigo);
    curl_off_t largo = -1;
    if (t.receptor->al_saber_largo &&
        curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &largo) == CURLE_OK &&
        largo >= 0)
        t.receptor->al_saber_largo(static_cast<std::uint64_t>(largo));
    if (t.receptor->validadores) *t.receptor->validadores = t.validadores;
    if (t.receptor->al_empezar) t.mensaje_receptor = t.receptor->al_empezar(t.codigo);
    return !t.mensaje_receptor;
}

// curl entrega aquí cada línea de cada cabecera, también las de respuestas intermedias
// (1xx, redirecciones) y los trailers tras un cuerpo por trozos.
std::size_t al_llegar_linea(char* datos, std::size_t, std::size_t n, void* usuario) {
    auto& t = *static_cast<Transferencia*>(usuario);
    t.ultimo_dato = std::chrono::steady_clock::now();
    if (t.cabecera_final) return n;
    std::string_view linea(datos, n);
    if (linea.starts_with("HTTP/")) {
        t.con_ubicacion = false;
        t.redirigiendo = false;
        t.validadores = {};
        return n;
    }
    if (empieza_sin_mayusculas(linea, "etag:")) {
        t.validadores.etag = sin_blancos(linea.substr(5));
        return n;
    }
    if (empieza_sin_mayusculas(linea, "last-modified:")) {
        t.validadores.ultima_modificacion = sin_blancos(linea.substr(14));
        return n;
    }
    if (empieza_sin_mayusculas(linea, "location:")) {
        auto valor = linea.substr(9);
        t.con_ubicacion = valor.find_first_not_of(" \t\r\n") != std::string_view::npos;
        return n;
    }
    if (linea != "\r\n" && linea != "\n") return n;

    long codigo = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &codigo);
    if (codigo >= 100 && codigo < 200) return n;
    // curl sigue toda respuesta 3xx con Location; su cuerpo no llega al receptor.
    if (codigo >= 300 && codigo < 400 && t.con_ubicacion) {
        t.redirigiendo = true;
        char* url = nullptr;
        curl_easy_getinfo(t.curl, CURLINFO_EFFECTIVE_URL, &url);
        t.url_redirigida = url ? url : "";
        return n;
    }
    return empezar(t) ? n : 0;
}

std::size_t al_llegar_cuerpo(char* datos, std::size_t, std::size_t n, void* usuario) {
    auto& t = *static_cast<Transferencia*>(usuario);
    if (!t.cabecera_final && !empezar(t)) return 0;
    if (n == 0 || !t.receptor->al_recibir) return n;
    t.mensaje_receptor = t.receptor->al_recibir(std::string_view(datos, n));
    return t.mensaje_receptor ? 0 : n;
}

// curl la llama al menos una vez por segundo mientras espera: corta la transferencia
// cuando pasa el plazo sin cabecera ni datos desde el envío o desde el último dato.
int al_progresar(void* usuario, curl_off_t, curl_off_t recibido, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transferencia*>(usuario);
    auto ahora = std::chrono::steady_clock::now();
    curl_off_t enviado_en = 0;
    curl_easy_getinfo(t.curl, CURLINFO_PRETRANSFER_TIME_T, &enviado_en);
    // Mientras conecta manda el plazo de conexión; el de lectura empieza al enviar.
    if (enviado_en == 0 || recibido != t.recibido) {
        t.recibido = recibido;
        t.ultimo_dato = ahora;
        return 0;
    }
    return ahora - t.ultimo_dato > t.espera ? 1 : 0;
}

using Cabeceras = std::vector<std::string>;
using ListaCabeceras = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// "Accept: */*" y las cabeceras propias de la petición; nula si falta memoria.
ListaCabeceras lista_cabeceras(const Cabeceras& extra) {
    curl_slist* lista = curl_slist_append(nullptr, "Accept: */*");
    for (const auto& c : extra)
        if (lista) lista = curl_slist_append(lista, c.c_str());
    return {lista, &curl_slist_free_all};
}

// Las opciones de cada petición; false si curl rechaza alguna. `raices` y `t` deben vivir
// hasta el final de la transferencia.
bool configurar(CURL* curl, const ClienteHttp& cliente, const std::string& url,
                curl_slist* cabeceras, curl_blob& raices, Transferencia& t) {
    const auto& a = cliente.ajustes;
    bool preparado = true;
    auto poner = [&](CURLoption opcion, auto valor) {
        preparado = preparado && curl_easy_setopt(curl, opcion, valor) == CURLE_OK;
    };
    poner(CURLOPT_URL, url.c_str());
    poner(CURLOPT_SHARE, cliente.compartido);
    poner(CURLOPT_NOSIGNAL, 1L);
    poner(CURLOPT_USERAGENT, agente);
    poner(CURLOPT_HTTPHEADER, cabeceras);
    poner(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    poner(CURLOPT_PROTOCOLS_STR, "https");
    // Una redirección a http se rechaza: el contenido solo llega cifrado y autenticado.
    poner(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    poner(CURLOPT_FOLLOWLOCATION, 1L);
    poner(CURLOPT_MAXREDIRS, 10L);
    poner(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(a.espera_conexion.count()));
    // Sin límite total: sólo el silencio corta una transferencia.
    poner(CURLOPT_NOPROGRESS, 0L);
    poner(CURLOPT_XFERINFOFUNCTION, al_progresar);
    poner(CURLOPT_XFERINFODATA, &t);
    poner(CURLOPT_MAXAGE_CONN, 90L);
    // Solo las raíces incrustadas: ni el archivo ni la carpeta del sistema.
    poner(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    // Schannel no conoce carpetas de raíces (CURLE_NOT_BUILT_IN): no hay ninguna que quitar.
    auto sin_carpeta = curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    preparado = preparado && (sin_carpeta == CURLE_OK || sin_carpeta == CURLE_NOT_BUILT_IN);
    poner(CURLOPT_CAINFO_BLOB, &raices);
    poner(CURLOPT_SSL_VERIFYPEER, 1L);
    poner(CURLOPT_SSL_VERIFYHOST, 2L);
    // Schannel comprueba la revocación de toda la cadena, y una raíz privada no publica
    // dónde: fallaría siempre. "Best effort" la comprueba donde se publica (las raíces
    // públicas) y sigue donde no se puede. Con OpenSSL la opción no hace nada.
    poner(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    // La respuesta del proxy al CONNECT no es la del servidor: no llega a al_llegar_linea.
    poner(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    poner(CURLOPT_HEADERFUNCTION, al_llegar_linea);
    poner(CURLOPT_HEADERDATA, &t);
    poner(CURLOPT_WRITEFUNCTION, al_llegar_cuerpo);
    poner(CURLOPT_WRITEDATA, &t);
    return preparado;
}

// Cómo acabó curl_easy_perform y a dónde llegó la petición.
struct Fin {
    CURLcode codigo;
    long redirecciones = 0;
    std::string url_efectiva;  // la pedida si no hubo redirección
};

Fin ejecutar(CURL* curl, const std::string& url) {
    Fin fin{curl_easy_perform(curl)};
    char* efectiva = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &fin.redirecciones);
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &efectiva);
    fin.url_efectiva = fin.redirecciones > 0 && efectiva ? efectiva : url;
    return fin;
}

// El código de la respuesta entregada, o el fallo que la describe. Antes de soltar el
// manejador: el receptor aún puede empezar aquí.
std::expected<long, FalloHttp> desenlace(const Fin& fin, Transferencia& t) {
    if (fin.codigo == CURLE_OK) {
        // Respuesta sin cuerpo ni línea final de cabecera vista: el receptor se entera igual.
        if (!t.cabecera_final && !empezar(t))
            return std::unexpected(FalloHttp{TipoFalloHttp::receptor, *t.mensaje_receptor});
        return t.codigo;
    }
    if (t.mensaje_receptor)
        return std::unexpected(FalloHttp{TipoFalloHttp::receptor, *t.mensaje_receptor});
    bool redireccion_rechazada = t.redirigiendo && (fin.codigo == CURLE_UNSUPPORTED_PROTOCOL ||
                                                    fin.codigo == CURLE_URL_MALFORMAT);
    if (fin.codigo == CURLE_TOO_MANY_REDIRECTS || redireccion_rechazada)
        return std::unexpected(fallo_redireccion(t.url_redirigida));
    if (t.cabecera_final) return std::unexpected(FalloHttp{TipoFalloHttp::cuerpo, fallo_cuerpo});
    if (fin.codigo == CURLE_URL_MALFORMAT && fin.redirecciones == 0)
        return std::unexpected(FalloHttp{TipoFalloHttp::construccion, fallo_construccion});
    return std::unexpected(fallo_envio(fin.url_efectiva));
}

std::expected<long, FalloHttp> transferir(ClienteHttp& cliente, const std::string& url,
                                          const Cabeceras& extra, const Receptor& receptor) {
    // La lista antes que el manejador: se suelta después de él.
    auto cabeceras = lista_cabeceras(extra);
    auto curl = cliente.manejadores.tomar();
    const auto& pem = cliente.ajustes.raices_pem;
    curl_blob raices{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_NOCOPY};
    Transferencia t{
        .curl = curl.get(), .receptor = &receptor, .espera = cliente.ajustes.espera_lectura};
    char texto_error[CURL_ERROR_SIZE] = "";
    if (!curl || !cabeceras || !configurar(curl.get(), cliente, url, cabeceras.get(), raices, t) ||
        curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, texto_error) != CURLE_OK)
        return std::unexpected(FalloHttp{TipoFalloHttp::construccion, fallo_construccion});
    auto fin = ejecutar(curl.get(), url);
    registrar_peticion(curl.get(), url, fin.codigo, texto_error);
    return desenlace(fin, t);
}

}  // namespace

std::expected<std::shared_ptr<ClienteHttp>, std::string> crear_cliente(const AjustesHttp& ajustes) {
    static const CURLcode iniciado = [] {
        preparar_biblioteca_tls();
        return curl_global_init(CURL_GLOBAL_DEFAULT);
    }();
    if (iniciado != CURLE_OK || !es_url_https(ajustes.base))
        return std::unexpected(fallo_construccion);

    auto cliente = std::make_shared<ClienteHttp>();
    cliente->ajustes = ajustes;
    cliente->compartido = curl_share_init();
    CURLSH* c = cliente->compartido;
    if (!c || curl_share_setopt(c, CURLSHOPT_LOCKFUNC, bloquear_dato) != CURLSHE_OK ||
        curl_share_setopt(c, CURLSHOPT_UNLOCKFUNC, liberar_dato) != CURLSHE_OK ||
        curl_share_setopt(c, CURLSHOPT_USERDATA, cliente.get()) != CURLSHE_OK ||
        curl_share_setopt(c, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK ||
        curl_share_setopt(c, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
        curl_share_setopt(c, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK)
        return std::unexpected(fallo_construccion);
    return cliente;
}

std::string url_manifiesto(const ClienteHttp& cliente) {
    return cliente.ajustes.base + "/manifest.json";
}

std::string url_firma(const ClienteHttp& cliente) {
    return url_manifiesto(cliente) + ".sig";
}

std::string url_archivo(const ClienteHttp& cliente, std::string_view path) {
    return url_archivo(cliente.ajustes.base, path);
}

namespace {

// El doble del tamaño de un manifiesto de un millón de archivos.
constexpr std::size_t maximo_manifiesto = std::size_t{256} << 20;

// GET con "Cache-Control: no-cache" del cuerpo entero, sea cual sea el código. Pasado
// `maximo`, el cuerpo se da por ilegible: uno sin fin no debe agotar la memoria.
std::expected<RespuestaEntera, FalloHttp> pedir_entero(ClienteHttp& cliente, const std::string& url,
                                                       std::size_t maximo, Cabeceras extra = {}) {
    RespuestaEntera respuesta;
    bool demasiado_largo = false;
    Receptor receptor{
        .al_empezar = nullptr,
        .al_recibir = [&](std::string_view trozo) -> std::optional<std::string> {
            if (trozo.size() > maximo - respuesta.cuerpo.size()) {
                demasiado_largo = true;
                return std::string(fallo_cuerpo);
            }
            respuesta.cuerpo.append(trozo);
            return std::nullopt;
        },
        // Sitio para el cuerpo entero de una vez: crecer a saltos tocaría el doble de memoria.
        .al_saber_largo =
            [&](std::uint64_t largo) {
                try {
                    respuesta.cuerpo.reserve(std::min<std::uint64_t>(largo, maximo));
                } catch (const std::exception&) {
                    // Sin sitio de golpe: el cuerpo crecerá a medida que llegue.
                }
            },
        .validadores = &respuesta.validadores,
    };
    extra.insert(extra.begin(), "Cache-Control: no-cache");
    auto codigo = transferir(cliente, url, extra, receptor);
    if (!codigo && demasiado_largo)
        return std::unexpected(FalloHttp{TipoFalloHttp::cuerpo, fallo_cuerpo});
    if (!codigo) return std::unexpected(codigo.error());
    respuesta.codigo = *codigo;
    return respuesta;
}

}  // namespace

std::expected<RespuestaEntera, FalloHttp> pedir_manifiesto(ClienteHttp& cliente) {
    return pedir_entero(cliente, url_manifiesto(cliente), maximo_manifiesto);
}

std::expected<RespuestaEntera, FalloHttp> pedir_firma(ClienteHttp& cliente) {
    // Una firma ECDSA P-256 en DER ocupa a lo sumo 72 bytes.
    return pedir_entero(cliente, url_firma(cliente), 4096);
}

std::expected<RespuestaEntera, FalloHttp> pedir_manifiesto_si_cambio(ClienteHttp& cliente,
                                                                     const Validadores& antes) {
    Cabeceras extra;
    // Un valor con fin de línea partiría la petición: así no se pregunta por él.
    auto limpio = [](const std::string& valor) {
        return !valor.empty() && valor.find_first_of("\r\n") == std::string::npos;
    };
    if (limpio(antes.etag)) extra.push_back("If-None-Match: " + antes.etag);
    if (limpio(antes.ultima_modificacion))
        extra.push_back("If-Modified-Since: " + antes.ultima_modificacion);
    return pedir_entero(cliente, url_manifiesto(cliente), maximo_manifiesto, extra);
}

std::expected<long, FalloHttp> pedir_archivo(ClienteHttp& cliente, std::string_view path,
                                             std::uint64_t desde, const Receptor& receptor) {
    Cabeceras extra;
    if (desde > 0) extra.push_back("Range: bytes=" + std::to_string(desde) + "-");
    return transferir(cliente, url_archivo(cliente, path), extra, receptor);
}

}  // namespace tavoki
