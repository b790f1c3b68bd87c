/*
 * Reads and writes HTTP requests on the server side of a test connection, with or without TLS.
 * Bytes from the socket collect in pendiente; leer_cabecera cuts a header block from its front and
 * descartar drops a body, so what is left over begins the next request. analizar_peticion then
 * turns the header block into method, path and headers.
 */
#include "apoyo/conexion_prueba.hpp"

#include <sys/socket.h>

#include "plataforma/minusculas.hpp"

namespace tavoki::prueba {

// Goes straight to the socket and ignores pendiente. Zero or less means closed or failed.
long Conexion::leer(char* destino, std::size_t n) {
    if (ssl) return SSL_read(ssl, destino, static_cast<int>(n));
    return ::recv(fd, destino, n, 0);
}

bool Conexion::escribir(std::string_view datos) {
    while (!datos.empty()) {
        // One call may send only part of the data, hence the loop. MSG_NOSIGNAL makes a closed
        // peer an error return instead of a SIGPIPE that would kill the process.
        long hecho = ssl ? SSL_write(ssl, datos.data(), static_cast<int>(datos.size()))
                         : ::send(fd, datos.data(), datos.size(), MSG_NOSIGNAL);
        if (hecho <= 0) return false;
        datos.remove_prefix(static_cast<std::size_t>(hecho));
    }
    return true;
}

std::optional<std::string> Conexion::leer_cabecera() {
    char trozo[4096];
    while (true) {
        auto fin = pendiente.find("\r\n\r\n");
        if (fin != std::string::npos) {
            // Keeps the line break of the last header but drops the blank line: from "A:
            // b\r\n\r\nxyz" it returns "A: b\r\n" and leaves "xyz" pending.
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

bool Conexion::descartar(std::size_t n) {
    char trozo[4096];
    // A read may bring more than n bytes; the surplus stays in pendiente.
    while (pendiente.size() < n) {
        long leido = leer(trozo, sizeof trozo);
        if (leido <= 0) return false;
        pendiente.append(trozo, static_cast<std::size_t>(leido));
    }
    pendiente.erase(0, n);
    return true;
}

namespace {

std::string recortar(std::string_view texto) {
    while (!texto.empty() && (texto.front() == ' ' || texto.front() == '\t'))
        texto.remove_prefix(1);
    while (!texto.empty() && (texto.back() == ' ' || texto.back() == '\t')) texto.remove_suffix(1);
    return std::string(texto);
}

}  // namespace

std::optional<PeticionRecibida> analizar_peticion(const std::string& cabecera) {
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
            // The path is whatever lies between the first and last space, so "GET /a b HTTP/1.1"
            // gives "/a b". With fewer than two spaces the request is rejected.
            auto a = linea.find(' ');
            auto b = linea.rfind(' ');
            if (a == std::string_view::npos || b == a) return std::nullopt;
            p.metodo = std::string(linea.substr(0, a));
            p.ruta = std::string(linea.substr(a + 1, b - a - 1));
            continue;
        }
        auto dos_puntos = linea.find(':');
        if (dos_puntos == std::string_view::npos) continue;
        // Names are lowercased, so lookups must use lowercase; a repeated header keeps its last
        // value.
        p.cabeceras[minusculas(linea.substr(0, dos_puntos))] =
            recortar(linea.substr(dos_puntos + 1));
    }
    return p;
}

}  // namespace tavoki::prueba
