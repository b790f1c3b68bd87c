#include "plataforma/archivo_escritura.hpp"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <unistd.h>

#include "plataforma/error_sistema.hpp"

namespace tavoki {

namespace {

std::FILE* como_file(void* archivo) {
    return static_cast<std::FILE*>(archivo);
}

}  // namespace

ArchivoEscritura::~ArchivoEscritura() {
    cerrar();
}

void ArchivoEscritura::cerrar() {
    if (archivo_) std::fclose(como_file(std::exchange(archivo_, nullptr)));
}

std::expected<void, std::string> ArchivoEscritura::abrir(const std::filesystem::path& ruta,
                                                         Apertura apertura) {
    cerrar();
    errno = 0;
    archivo_ = std::fopen(ruta.c_str(), apertura == Apertura::al_final ? "ab" : "wb");
    if (!archivo_) return std::unexpected(texto_errno(errno));
    return {};
}

std::expected<void, std::string> ArchivoEscritura::escribir(std::string_view trozo) {
    if (trozo.empty()) return {};
    errno = 0;
    if (std::fwrite(trozo.data(), 1, trozo.size(), como_file(archivo_)) != trozo.size())
        return std::unexpected(texto_errno(errno));
    return {};
}

std::expected<void, std::string> ArchivoEscritura::volcar() {
    errno = 0;
    if (std::fflush(como_file(archivo_)) != 0 || ::fsync(fileno(como_file(archivo_))) != 0)
        return std::unexpected(texto_errno(errno));
    return {};
}

std::expected<void, std::string> ArchivoEscritura::terminar() {
    errno = 0;
    if (std::fflush(como_file(archivo_)) != 0) return std::unexpected(texto_errno(errno));
    std::FILE* cerrado = como_file(std::exchange(archivo_, nullptr));
    errno = 0;
    if (std::fclose(cerrado) != 0) return std::unexpected(texto_errno(errno));
    return {};
}

}  // namespace tavoki
