#include "apoyo/servidor_prueba.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "actualizador/frases_http.hpp"
#include "apoyo/certificados_prueba.hpp"
#include "apoyo/conexion_prueba.hpp"
#include "apoyo/guion_rutas.hpp"
#include "plataforma/minusculas.hpp"

namespace tavoki::prueba {

namespace {

std::string frase_estandar(int codigo) {
    return std::string(frase_http(codigo).value_or("Unknown"));
}

bool tiene_cabecera(const RespuestaGuionada& r, const std::string& nombre) {
    return std::ranges::any_of(r.cabeceras,
                               [&](const auto& c) { return minusculas(c.first) == nombre; });
}

}  // namespace

// El servidor en marcha: escucha, hilos de conexión, guion y lo que los clientes enviaron.
struct ServidorPrueba::EnMarcha {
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
            auto peticion = analizar_peticion(*cabecera);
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

ServidorPrueba::ServidorPrueba(OpcionesServidor opciones) : marcha_(std::make_unique<EnMarcha>()) {
    // Un cliente que cuelga a mitad de escritura no debe matar el proceso de prueba.
    std::signal(SIGPIPE, SIG_IGN);
    auto& e = *marcha_;
    e.opciones = opciones;
    if (opciones.tls) e.ctx = contexto_tls_prueba(opciones);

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
    auto& e = *marcha_;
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
    return marcha_->puerto;
}

std::string ServidorPrueba::origen() const {
    return std::string(marcha_->opciones.tls ? "https" : "http") +
           "://localhost:" + std::to_string(marcha_->puerto);
}

std::string ServidorPrueba::base() const {
    return origen() + "/patch";
}

const std::string& ServidorPrueba::raiz_pem() const {
    return raiz_prueba_pem();
}

void ServidorPrueba::guion(Guion g) {
    std::lock_guard bloqueo(marcha_->m);
    marcha_->guion = std::move(g);
}

void ServidorPrueba::servir(std::map<std::string, std::string> rutas) {
    guion(guion_de_rutas(std::move(rutas)));
}

std::vector<PeticionRecibida> ServidorPrueba::peticiones() const {
    std::lock_guard bloqueo(marcha_->m);
    return marcha_->peticiones;
}

int ServidorPrueba::simultaneas_max() const {
    std::lock_guard bloqueo(marcha_->m);
    return marcha_->en_curso_max;
}

int ServidorPrueba::conexiones() const {
    std::lock_guard bloqueo(marcha_->m);
    return marcha_->aceptadas;
}

}  // namespace tavoki::prueba
