/*
 * Reads a file through a descriptor that belongs to a single object. Moving passes the descriptor
 * on and leaves -1 behind, which means there is nothing to close. System errors come back as text.
 */
#include "plataforma/archivo_lectura.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "plataforma/error_sistema.hpp"
#include "plataforma/posix/estado_posix.hpp"

namespace tavoki {

std::expected<ArchivoLectura, std::string> ArchivoLectura::abrir(
    const std::filesystem::path& ruta) {
    // O_CLOEXEC keeps programs launched later from inheriting the descriptor.
    int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(texto_errno(errno));
    return ArchivoLectura(fd);
}

ArchivoLectura::ArchivoLectura(ArchivoLectura&& otro) noexcept
    : manejador_(std::exchange(otro.manejador_, -1)) {}

ArchivoLectura& ArchivoLectura::operator=(ArchivoLectura&& otro) noexcept {
    // Assigning an object to itself would otherwise close the descriptor it goes on holding.
    if (this != &otro) {
        if (manejador_ >= 0) ::close(static_cast<int>(manejador_));
        manejador_ = std::exchange(otro.manejador_, -1);
    }
    return *this;
}

ArchivoLectura::~ArchivoLectura() {
    if (manejador_ >= 0) ::close(static_cast<int>(manejador_));
}

std::expected<EstadoArchivo, std::string> ArchivoLectura::estado() const {
    struct stat datos {};
    // Asks the descriptor and not the path, so it describes the file that was opened even if its
    // name now belongs to another.
    if (::fstat(static_cast<int>(manejador_), &datos) != 0)
        return std::unexpected(texto_errno(errno));
    return estado_desde_stat(datos);
}

std::expected<std::size_t, std::string> ArchivoLectura::leer(std::span<unsigned char> destino) {
    for (;;) {
        ssize_t leidos = ::read(static_cast<int>(manejador_), destino.data(), destino.size());
        // It may be less than the size of destino, so filling it can take several calls; 0 for a
        // non-empty destino is the end of the file.
        if (leidos >= 0) return static_cast<std::size_t>(leidos);
        if (errno != EINTR) return std::unexpected(texto_errno(errno));
        // Una señal no es un fallo de lectura: se vuelve a pedir.
    }
}

}  // namespace tavoki
