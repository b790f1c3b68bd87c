#include "apoyo/servidor_prueba.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "actualizador/frases_http.hpp"

namespace tavoki::prueba {

namespace {

// ---------------------------------------------------------------- certificados

struct Identidad {
    std::string raiz_pem;
    std::string certificado_pem;  // para "localhost" y 127.0.0.1, firmado por la raíz
    std::string clave_pem;
    std::string clave_raiz_pem;  // para firmar hojas defectuosas con la misma raíz
};

[[noreturn]] void fallo_openssl(const char* que) {
    throw std::runtime_error(std::string("servidor de prueba: ") + que);
}

std::string a_pem(X509* certificado) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificado);
    char* datos = nullptr;
    long largo = BIO_get_mem_data(bio, &datos);
    std::string texto(datos, static_cast<std::size_t>(largo));
    BIO_free(bio);
    return texto;
}

std::string a_pem(EVP_PKEY* clave) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, clave, nullptr, nullptr, 0, nullptr, nullptr);
    char* datos = nullptr;
    long largo = BIO_get_mem_data(bio, &datos);
    std::string texto(datos, static_cast<std::size_t>(largo));
    BIO_free(bio);
    return texto;
}

void extension(X509* certificado, X509* emisor, int nid, const char* valor) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, emisor, certificado, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
    if (!ext) fallo_openssl("extensión");
    X509_add_ext(certificado, ext, -1);
    X509_EXTENSION_free(ext);
}

// Firma `clave` con `clave_emisor`; sin emisor, el certificado se firma a sí mismo (raíz).
X509* certificar(EVP_PKEY* clave, const char* nombre, X509* emisor, EVP_PKEY* clave_emisor,
                 const char* nombres_alternativos = "DNS:localhost,IP:127.0.0.1",
                 bool caducado = false) {
    X509* c = X509_new();
    X509_set_version(c, 2);
    unsigned char serie[16];
    RAND_bytes(serie, sizeof serie);
    serie[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serie, sizeof serie, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c));
    BN_free(bn);
    constexpr long dia = 60L * 60 * 24;
    X509_gmtime_adj(X509_getm_notBefore(c), caducado ? -30 * dia : -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), caducado ? -dia : 365 * dia);
    X509_set_pubkey(c, clave);
    X509_NAME* sujeto = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(sujeto, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(nombre), -1, -1, 0);
    X509_set_issuer_name(c, emisor ? X509_get_subject_name(emisor) : sujeto);
    X509* firmante = emisor ? emisor : c;
    extension(c, firmante, NID_subject_key_identifier, "hash");
    if (emisor) {
        extension(c, firmante, NID_authority_key_identifier, "keyid:always");
        extension(c, firmante, NID_basic_constraints, "critical,CA:FALSE");
        extension(c, firmante, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        extension(c, firmante, NID_ext_key_usage, "serverAuth");
        extension(c, firmante, NID_subject_alt_name, nombres_alternativos);
    } else {
        extension(c, firmante, NID_basic_constraints, "critical,CA:TRUE");
        extension(c, firmante, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    if (!X509_sign(c, emisor ? clave_emisor : clave, EVP_sha256())) fallo_openssl("firma");
    return c;
}

Identidad generar_identidad(const char* nombre_raiz) {
    EVP_PKEY* clave_raiz = EVP_EC_gen("P-256");
    EVP_PKEY* clave = EVP_EC_gen("P-256");
    if (!clave_raiz || !clave) fallo_openssl("claves");
    X509* raiz = certificar(clave_raiz, nombre_raiz, nullptr, nullptr);
    X509* hoja = certificar(clave, "localhost", raiz, clave_raiz);
    Identidad id{a_pem(raiz), a_pem(hoja), a_pem(clave), a_pem(clave_raiz)};
    X509_free(hoja);
    X509_free(raiz);
    EVP_PKEY_free(clave);
    EVP_PKEY_free(clave_raiz);
    return id;
}

// Se generan una vez por proceso: dos raíces sin relación entre sí.
const Identidad& identidad_propia() {
    static const Identidad id = generar_identidad("TavoKI Test Root");
    return id;
}

const Identidad& identidad_ajena() {
    static const Identidad id = generar_identidad("Unrelated Test Root");
    return id;
}

// La raíz de `base` con una hoja defectuosa: caducada, o para otro nombre.
Identidad variante(const Identidad& base, bool caducado, const char* nombres_alternativos,
                   const char* nombre) {
    BIO* bio = BIO_new_mem_buf(base.raiz_pem.data(), static_cast<int>(base.raiz_pem.size()));
    X509* raiz = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    bio = BIO_new_mem_buf(base.clave_raiz_pem.data(), static_cast<int>(base.clave_raiz_pem.size()));
    EVP_PKEY* clave_raiz = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_PKEY* clave = EVP_EC_gen("P-256");
    if (!raiz || !clave_raiz || !clave) fallo_openssl("variante");
    X509* hoja = certificar(clave, nombre, raiz, clave_raiz, nombres_alternativos, caducado);
    Identidad id{base.raiz_pem, a_pem(hoja), a_pem(clave), base.clave_raiz_pem};
    X509_free(hoja);
    X509_free(raiz);
    EVP_PKEY_free(clave);
    EVP_PKEY_free(clave_raiz);
    return id;
}

SSL_CTX* contexto_tls(const Identidad& id) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) fallo_openssl("SSL_CTX_new");
    BIO* bio =
        BIO_new_mem_buf(id.certificado_pem.data(), static_cast<int>(id.certificado_pem.size()));
    X509* certificado = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    bio = BIO_new_mem_buf(id.clave_pem.data(), static_cast<int>(id.clave_pem.size()));
    EVP_PKEY* clave = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!certificado || !clave || SSL_CTX_use_certificate(ctx, certificado) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, clave) != 1)
        fallo_openssl("certificado del servidor");
    X509_free(certificado);
    EVP_PKEY_free(clave);
    return ctx;
}

// ---------------------------------------------------------------- conexión

struct Conexion {
    int fd = -1;
    SSL* ssl = nullptr;
    std::string pendiente;  // bytes leídos tras la última cabecera

    long leer(char* destino, std::size_t n) {
        if (ssl) return SSL_read(ssl, destino, static_cast<int>(n));
        return ::recv(fd, destino, n, 0);
    }

    bool escribir(std::string_view datos) {
        while (!datos.empty()) {
            long hecho = ssl ? SSL_write(ssl, datos.data(), static_cast<int>(datos.size()))
                             : ::send(fd, datos.data(), datos.size(), MSG_NOSIGNAL);
            if (hecho <= 0) return false;
            datos.remove_prefix(static_cast<std::size_t>(hecho));
        }
        return true;
    }

    // Lee hasta el final de una cabecera de petición; vacío si la conexión terminó.
    std::optional<std::string> leer_cabecera() {
        char trozo[4096];
        while (true) {
            auto fin = pendiente.find("\r\n\r\n");
            if (fin != std::string::npos) {
                std::string cabecera = pendiente.substr(0, fin + 2);
                pendiente.erase(0, fin + 4);
                return cabecera;
            }
            if (pendiente.size() > 64 * 1024) return std::nullopt;
            long n = leer(trozo, sizeof trozo);
            if (n <= 0) return std::nullopt;
            pendiente.append(trozo, static_cast<std::size_t>(n));
        }
    }

    bool descartar(std::size_t n) {
        char trozo[4096];
        while (pendiente.size() < n) {
            long leido = leer(trozo, sizeof trozo);
            if (leido <= 0) return false;
            pendiente.append(trozo, static_cast<std::size_t>(leido));
        }
        pendiente.erase(0, n);
        return true;
    }
};

std::string minusculas(std::string texto) {
    std::ranges::transform(texto, texto.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texto;
}

std::string recortar(std::string_view texto) {
    while (!texto.empty() && (texto.front() == ' ' || texto.front() == '\t'))
        texto.remove_prefix(1);
    while (!texto.empty() && (texto.back() == ' ' || texto.back() == '\t')) texto.remove_suffix(1);
    return std::string(texto);
}

std::optional<PeticionRecibida> analizar(const std::string& cabecera) {
    PeticionRecibida p;
    std::size_t inicio = 0;
    bool primera = true;
    while (inicio < cabecera.size()) {
        auto fin = cabecera.find("\r\n", inicio);
        if (fin == std::string::npos) fin = cabecera.size();
        std::string_view linea(cabecera.data() + inicio, fin - inicio);
        inicio = fin + 2;
        if (primera) {
            primera = false;
            auto a = linea.find(' ');
            auto b = linea.rfind(' ');
            if (a == std::string_view::npos || b == a) return std::nullopt;
            p.metodo = std::string(linea.substr(0, a));
            p.ruta = std::string(linea.substr(a + 1, b - a - 1));
            continue;
        }
        auto dos_puntos = linea.find(':');
        if (dos_puntos == std::string_view::npos) continue;
        p.cabeceras[minusculas(std::string(linea.substr(0, dos_puntos)))] =
            recortar(linea.substr(dos_puntos + 1));
    }
    return p;
}

std::string frase_estandar(int codigo) {
    return std::string(frase_http(codigo).value_or("Unknown"));
}

bool tiene_cabecera(const RespuestaGuionada& r, const std::string& nombre) {
    return std::ranges::any_of(r.cabeceras,
                               [&](const auto& c) { return minusculas(c.first) == nombre; });
}

std::string decodificar_porcentajes(std::string_view texto) {
    std::string salida;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '%' && i + 2 < texto.size() &&
            std::isxdigit(static_cast<unsigned char>(texto[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(texto[i + 2]))) {
            salida.push_back(
                static_cast<char>(std::stoi(std::string(texto.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            salida.push_back(texto[i]);
        }
    }
    return salida;
}

}  // namespace

// ---------------------------------------------------------------- servidor

struct ServidorPrueba::Estado {
    OpcionesServidor opciones;
    SSL_CTX* ctx = nullptr;
    int escucha = -1;
    int aviso[2] = {-1, -1};  // despierta al hilo que acepta cuando el servidor se apaga
    int puerto = 0;

    mutable std::mutex m;
    std::condition_variable cambio;
    bool parando = false;
    Guion guion;
    std::vector<PeticionRecibida> peticiones;
    int en_curso = 0;
    int en_curso_max = 0;
    int aceptadas = 0;
    std::set<int> abiertas;
    std::vector<std::thread> hilos;
    std::thread aceptador;

    // Espera `pausa` salvo que el servidor se apague antes; false si se apagó.
    bool esperar(std::chrono::milliseconds pausa) {
        if (pausa.count() <= 0) return true;
        std::unique_lock bloqueo(m);
        return !cambio.wait_for(bloqueo, pausa, [&] { return parando; });
    }

    void aceptar() {
        while (true) {
            pollfd fds[2] = {{escucha, POLLIN, 0}, {aviso[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            int fd = ::accept(escucha, nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard bloqueo(m);
            if (parando) {
                ::close(fd);
                return;
            }
            // Cabecera y cuerpo van en escrituras separadas: sin Nagle no esperan al ACK.
            int si = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &si, sizeof si);
            ++aceptadas;
            abiertas.insert(fd);
            hilos.emplace_back([this, fd] { atender(fd); });
        }
    }

    void atender(int fd) {
        Conexion c{fd};
        if (ctx) {
            c.ssl = SSL_new(ctx);
            SSL_set_fd(c.ssl, fd);
            if (SSL_accept(c.ssl) == 1) servir_conexion(c);
            SSL_free(c.ssl);
        } else {
            servir_conexion(c);
        }
        {
            std::lock_guard bloqueo(m);
            abiertas.erase(fd);
        }
        ::close(fd);
    }

    void servir_conexion(Conexion& c) {
        while (true) {
            auto cabecera = c.leer_cabecera();
            if (!cabecera) return;
            auto peticion = analizar(*cabecera);
            if (!peticion) return;
            if (auto largo = peticion->cabeceras.find("content-length");
                largo != peticion->cabeceras.end()) {
                std::size_t n = 0;
                std::from_chars(largo->second.data(), largo->second.data() + largo->second.size(),
                                n);
                if (!c.descartar(n)) return;
            }
            Guion actual;
            {
                std::lock_guard bloqueo(m);
                peticiones.push_back(*peticion);
                en_curso_max = std::max(en_curso_max, ++en_curso);
                actual = guion;
            }
            bool sigue = responder(c, *peticion, actual);
            {
                std::lock_guard bloqueo(m);
                --en_curso;
            }
            if (!sigue) return;
        }
    }

    // Devuelve si la conexión puede atender otra petición.
    bool responder(Conexion& c, const PeticionRecibida& peticion, const Guion& g) {
        RespuestaGuionada r;
        if (g) {
            r = g(peticion);
        } else {
            r.codigo = 404;
            r.cuerpo = "not found";
        }
        if (!esperar(r.pausa_antes)) return false;

        std::string cabecera = "HTTP/1.1 " + std::to_string(r.codigo) + " " +
                               (r.frase.empty() ? frase_estandar(r.codigo) : r.frase) + "\r\n";
        for (const auto& [nombre, valor] : r.cabeceras) cabecera += nombre + ": " + valor + "\r\n";
        if (!tiene_cabecera(r, "content-length") && !tiene_cabecera(r, "transfer-encoding"))
            cabecera += "Content-Length: " + std::to_string(r.cuerpo.size()) + "\r\n";
        cabecera += "\r\n";
        if (!c.escribir(cabecera)) return false;

        std::string_view cuerpo = r.cuerpo;
        if (r.cortar_tras) {
            c.escribir(cuerpo.substr(0, std::min(*r.cortar_tras, cuerpo.size())));
            esperar(r.pausa_en_medio);
            return false;  // cierre brusco, sin close_notify
        }
        if (r.pausa_en_medio.count() > 0) {
            auto mitad = cuerpo.size() / 2;
            if (!c.escribir(cuerpo.substr(0, mitad)) || !esperar(r.pausa_en_medio)) return false;
            cuerpo.remove_prefix(mitad);
        }
        if (!c.escribir(cuerpo)) return false;
        // Hasta que el cliente cierre o el servidor se detenga.
        if (r.sin_fin) {
            while (c.escribir(r.cuerpo)) {
            }
            return false;
        }

        auto conexion = peticion.cabeceras.find("connection");
        bool cerrar =
            (conexion != peticion.cabeceras.end() && minusculas(conexion->second) == "close");
        for (const auto& [nombre, valor] : r.cabeceras)
            cerrar = cerrar || (minusculas(nombre) == "connection" && minusculas(valor) == "close");
        if (cerrar && c.ssl) SSL_shutdown(c.ssl);
        return !cerrar;
    }
};

ServidorPrueba::ServidorPrueba(OpcionesServidor opciones) : estado_(std::make_unique<Estado>()) {
    // Un cliente que cuelga a mitad de escritura no debe matar el proceso de prueba.
    std::signal(SIGPIPE, SIG_IGN);
    auto& e = *estado_;
    e.opciones = opciones;
    if (opciones.tls)
        e.ctx = contexto_tls(
            opciones.raiz_ajena ? identidad_ajena()
            : opciones.caducado
                ? variante(identidad_propia(), true, "DNS:localhost,IP:127.0.0.1", "localhost")
            : opciones.otro_host
                ? variante(identidad_propia(), false, "DNS:otro.example", "otro.example")
                : identidad_propia());

    e.escucha = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int si = 1;
    ::setsockopt(e.escucha, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    direccion.sin_port = 0;
    socklen_t largo = sizeof direccion;
    if (::bind(e.escucha, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) != 0 ||
        ::listen(e.escucha, 64) != 0 ||
        ::getsockname(e.escucha, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0 ||
        ::pipe2(e.aviso, O_CLOEXEC) != 0)
        throw std::runtime_error("servidor de prueba: no se pudo escuchar");
    e.puerto = ntohs(direccion.sin_port);
    e.aceptador = std::thread([&e] { e.aceptar(); });
}

ServidorPrueba::~ServidorPrueba() {
    auto& e = *estado_;
    {
        std::lock_guard bloqueo(e.m);
        e.parando = true;
        for (int fd : e.abiertas) ::shutdown(fd, SHUT_RDWR);
    }
    e.cambio.notify_all();
    char uno = 1;
    [[maybe_unused]] auto escrito = ::write(e.aviso[1], &uno, 1);
    e.aceptador.join();
    for (auto& hilo : e.hilos) hilo.join();
    ::close(e.escucha);
    ::close(e.aviso[0]);
    ::close(e.aviso[1]);
    if (e.ctx) SSL_CTX_free(e.ctx);
}

int ServidorPrueba::puerto() const {
    return estado_->puerto;
}

std::string ServidorPrueba::origen() const {
    return std::string(estado_->opciones.tls ? "https" : "http") +
           "://localhost:" + std::to_string(estado_->puerto);
}

std::string ServidorPrueba::base() const {
    return origen() + "/patch";
}

const std::string& ServidorPrueba::raiz_pem() const {
    return identidad_propia().raiz_pem;
}

void ServidorPrueba::guion(Guion g) {
    std::lock_guard bloqueo(estado_->m);
    estado_->guion = std::move(g);
}

void ServidorPrueba::servir(std::map<std::string, std::string> rutas) {
    guion([rutas = std::move(rutas)](const PeticionRecibida& p) {
        RespuestaGuionada r;
        auto encontrada = rutas.find(p.ruta);
        if (encontrada == rutas.end()) encontrada = rutas.find(decodificar_porcentajes(p.ruta));
        if (encontrada == rutas.end()) {
            r.codigo = 404;
            r.cabeceras = {{"Content-Type", "text/html"}};
            r.cuerpo = "<html><body><h1>404 Not Found</h1></body></html>";
            return r;
        }
        const std::string& cuerpo = encontrada->second;
        auto rango = p.cabeceras.find("range");
        if (rango == p.cabeceras.end() || !rango->second.starts_with("bytes=") ||
            !rango->second.ends_with("-")) {
            r.cuerpo = cuerpo;
            return r;
        }
        std::uint64_t desde = 0;
        const std::string& valor = rango->second;
        std::from_chars(valor.data() + 6, valor.data() + valor.size() - 1, desde);
        if (desde >= cuerpo.size()) {
            r.codigo = 416;
            r.cabeceras = {{"Content-Range", "bytes */" + std::to_string(cuerpo.size())}};
            return r;
        }
        r.codigo = 206;
        r.cabeceras = {{"Content-Range", "bytes " + std::to_string(desde) + "-" +
                                             std::to_string(cuerpo.size() - 1) + "/" +
                                             std::to_string(cuerpo.size())}};
        r.cuerpo = cuerpo.substr(desde);
        return r;
    });
}

std::vector<PeticionRecibida> ServidorPrueba::peticiones() const {
    std::lock_guard bloqueo(estado_->m);
    return estado_->peticiones;
}

int ServidorPrueba::simultaneas_max() const {
    std::lock_guard bloqueo(estado_->m);
    return estado_->en_curso_max;
}

int ServidorPrueba::conexiones() const {
    std::lock_guard bloqueo(estado_->m);
    return estado_->aceptadas;
}

}  // namespace tavoki::prueba
