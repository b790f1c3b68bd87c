/*
 * Reads a file front to back through a Win32 handle kept as an integer, with -1 for none. abrir
 * builds an object only once the file is open, and a move passes the handle on, so a single object
 * closes it. estado and leer need an object that still holds its handle.
 */
#include "plataforma/archivo_lectura.hpp"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "plataforma/windows/estado_windows.hpp"
#include "plataforma/windows/ruta_larga.hpp"
#include "plataforma/windows/ultimo_error.hpp"

namespace tavoki {

namespace {

HANDLE como_handle(std::intptr_t manejador) {
    return reinterpret_cast<HANDLE>(manejador);
}

void cerrar(std::intptr_t manejador) {
    // INVALID_HANDLE_VALUE is also -1 once converted, so one test covers it and moved-from
    // objects.
    if (manejador != -1) CloseHandle(como_handle(manejador));
}

}  // namespace

std::expected<ArchivoLectura, std::string> ArchivoLectura::abrir(
    const std::filesystem::path& ruta) {
    // Sin estorbar a quien lo escribe o lo renombra, como en POSIX.
    HANDLE archivo = CreateFileW(ruta_larga(ruta).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (archivo == INVALID_HANDLE_VALUE) return std::unexpected(texto_ultimo_error());
    return ArchivoLectura(reinterpret_cast<std::intptr_t>(archivo));
}

ArchivoLectura::ArchivoLectura(ArchivoLectura&& otro) noexcept
    : manejador_(std::exchange(otro.manejador_, -1)) {}

ArchivoLectura& ArchivoLectura::operator=(ArchivoLectura&& otro) noexcept {
    // Without this check, assigning an object to itself would close the handle and then keep its
    // stale value.
    if (this != &otro) {
        cerrar(manejador_);
        manejador_ = std::exchange(otro.manejador_, -1);
    }
    return *this;
}

ArchivoLectura::~ArchivoLectura() {
    cerrar(manejador_);
}

std::expected<EstadoArchivo, std::string> ArchivoLectura::estado() const {
    // Asks the open handle, not the path, so the answer is about this same file even if it was
    // renamed meanwhile.
    BY_HANDLE_FILE_INFORMATION datos{};
    if (!GetFileInformationByHandle(como_handle(manejador_), &datos))
        return std::unexpected(texto_ultimo_error());
    return estado_desde_informacion(datos);
}

std::expected<std::size_t, std::string> ArchivoLectura::leer(std::span<unsigned char> destino) {
    // One call reads at most 1 GiB and may fill less than destino, so callers repeat it; 0 for a
    // non-empty destino means the end of the file.
    DWORD pedidos = static_cast<DWORD>(std::min<std::size_t>(destino.size(), 1u << 30));
    DWORD leidos = 0;
    if (!ReadFile(como_handle(manejador_), destino.data(), pedidos, &leidos, nullptr))
        return std::unexpected(texto_ultimo_error());
    return leidos;
}

}  // namespace tavoki
