/*
 * Writes a file straight through a Win32 handle that the object owns in archivo_, null while
 * closed. A successful abrir must come before escribir, volcar or terminar. Failures return the
 * system's text and note whether the disk was full. terminar reports a failed close, whereas the
 * destructor closes silently.
 */
#include "plataforma/archivo_escritura.hpp"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "plataforma/espacio_disco.hpp"
#include "plataforma/windows/ruta_larga.hpp"
#include "plataforma/windows/ultimo_error.hpp"

namespace tavoki {

ArchivoEscritura::~ArchivoEscritura() {
    cerrar();
}

std::string ArchivoEscritura::fallo(const std::error_code& error) {
    sin_espacio_ = es_disco_lleno(error);
    return texto_error_so(error);
}

namespace {

// Call it right after the failure, since a later system call may replace the thread's last error.
std::error_code ultimo_codigo() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

}  // namespace

void ArchivoEscritura::cerrar() {
    // Leaving null behind makes a second call, or the destructor after terminar, do nothing.
    if (archivo_) CloseHandle(static_cast<HANDLE>(std::exchange(archivo_, nullptr)));
}

std::expected<void, std::string> ArchivoEscritura::abrir(const std::filesystem::path& ruta,
                                                         Apertura apertura) {
    cerrar();
    // Appending keeps the existing content; otherwise CREATE_ALWAYS empties the file.
    bool al_final = apertura == Apertura::al_final;
    // Otros pueden leerlo, y borrarlo o renombrarlo; nadie más escribirlo.
    HANDLE archivo = CreateFileW(
        ruta_larga(ruta).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
        al_final ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (archivo == INVALID_HANDLE_VALUE) return std::unexpected(fallo(ultimo_codigo()));
    // A new handle starts at offset 0, so without this move the writes would cover the existing
    // beginning.
    if (al_final && !SetFilePointerEx(archivo, LARGE_INTEGER{}, nullptr, FILE_END)) {
        auto texto = fallo(ultimo_codigo());
        CloseHandle(archivo);
        return std::unexpected(std::move(texto));
    }
    archivo_ = archivo;
    return {};
}

std::expected<void, std::string> ArchivoEscritura::escribir(std::string_view trozo) {
    while (!trozo.empty()) {
        // WriteFile counts in 32 bits, so 2.5 GiB goes out as 1, 1 and 0.5. If a piece fails, the
        // earlier ones stay written.
        DWORD pedidos = static_cast<DWORD>(std::min<std::size_t>(trozo.size(), 1u << 30));
        DWORD escritos = 0;
        if (!WriteFile(static_cast<HANDLE>(archivo_), trozo.data(), pedidos, &escritos, nullptr))
            return std::unexpected(fallo(ultimo_codigo()));
        trozo.remove_prefix(escritos);
    }
    return {};
}

std::expected<void, std::string> ArchivoEscritura::volcar() {
    if (!FlushFileBuffers(static_cast<HANDLE>(archivo_)))
        return std::unexpected(fallo(ultimo_codigo()));
    return {};
}

// WriteFile no guarda nada en el proceso: cerrar basta para entregarlo todo al sistema.
std::expected<void, std::string> ArchivoEscritura::terminar() {
    // Cleared before closing, so even a failed close is not tried again by the destructor.
    HANDLE archivo = static_cast<HANDLE>(std::exchange(archivo_, nullptr));
    if (!CloseHandle(archivo)) return std::unexpected(fallo(ultimo_codigo()));
    return {};
}

}  // namespace tavoki
