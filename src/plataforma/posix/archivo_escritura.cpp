/*
 * Writes a file through a buffered C stream, which the class holds as an untyped pointer. abrir
 * comes first, since writing, flushing and finishing need an open stream. The destructor closes
 * whatever is still open, but only terminar reports a failure on closing.
 */
#include "plataforma/archivo_escritura.hpp"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <unistd.h>

#include "plataforma/error_sistema.hpp"
#include "plataforma/espacio_disco.hpp"

namespace tavoki {

namespace {

std::FILE* como_file(void* archivo) {
    return static_cast<std::FILE*>(archivo);
}

std::error_code errno_actual() {
    return std::error_code(errno, std::generic_category());
}

}  // namespace

ArchivoEscritura::~ArchivoEscritura() {
    cerrar();
}

// The flag describes the latest failure; a later success does not clear it.
std::string ArchivoEscritura::fallo(const std::error_code& error) {
    sin_espacio_ = es_disco_lleno(error);
    return texto_error_so(error);
}

void ArchivoEscritura::cerrar() {
    // The pointer is emptied as the stream is closed, so calling this again does nothing.
    if (archivo_) std::fclose(como_file(std::exchange(archivo_, nullptr)));
}

std::expected<void, std::string> ArchivoEscritura::abrir(const std::filesystem::path& ruta,
                                                         Apertura apertura) {
    cerrar();
    // Cleared so that an old errno is not reported as the cause of this failure.
    errno = 0;
    archivo_ = std::fopen(ruta.c_str(), apertura == Apertura::al_final ? "ab" : "wb");
    if (!archivo_) return std::unexpected(fallo(errno_actual()));
    return {};
}

std::expected<void, std::string> ArchivoEscritura::escribir(std::string_view trozo) {
    if (trozo.empty()) return {};
    errno = 0;
    // The data may stay in the buffer, so a full disk may not show until volcar or terminar.
    if (std::fwrite(trozo.data(), 1, trozo.size(), como_file(archivo_)) != trozo.size())
        return std::unexpected(fallo(errno_actual()));
    return {};
}

std::expected<void, std::string> ArchivoEscritura::volcar() {
    errno = 0;
    // The order matters: fsync only reaches what fflush has already handed to the system.
    if (std::fflush(como_file(archivo_)) != 0 || ::fsync(fileno(como_file(archivo_))) != 0)
        return std::unexpected(fallo(errno_actual()));
    return {};
}

std::expected<void, std::string> ArchivoEscritura::terminar() {
    errno = 0;
    if (std::fflush(como_file(archivo_)) != 0) return std::unexpected(fallo(errno_actual()));
    // After fclose the stream is invalid even if it failed, so the pointer is emptied first and
    // the destructor does not close it twice.
    std::FILE* cerrado = como_file(std::exchange(archivo_, nullptr));
    errno = 0;
    if (std::fclose(cerrado) != 0) return std::unexpected(fallo(errno_actual()));
    return {};
}

}  // namespace tavoki
