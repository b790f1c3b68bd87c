// WebView2Loader.dll, que el operador deja junto al ejecutable, y el entorno de WebView2.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <filesystem>

#include "plataforma/error_sistema.hpp"
#include "plataforma/proceso.hpp"
#include "plataforma/registro_diagnostico.hpp"
#include "plataforma/windows/utf16.hpp"
#include "plataforma/windows/webview2/escritorio.hpp"
#include "plataforma/windows/webview2/version_runtime.hpp"

namespace tavoki {

namespace {

constexpr const wchar_t* nombre_cargador = L"WebView2Loader.dll";

// Los datos de la vista (caché, almacenamiento) fuera de la carpeta del programa, que puede
// no admitir escritura: %LOCALAPPDATA%\TavoKI\WebView2. Sin esa carpeta, la de WebView2 por
// omisión.
std::wstring carpeta_datos() {
    PWSTR local = nullptr;
    std::wstring carpeta;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) {
        carpeta = std::wstring(local) + L"\\TavoKI\\WebView2";
    }
    // Runs on both outcomes: SHGetKnownFolderPath leaves the release to the caller even when it
    // fails, and a null pointer is accepted.
    CoTaskMemFree(local);
    return carpeta;
}

FalloArranque describir_fallo_entorno(HRESULT resultado) {
    registrar_error("WebView2 environment not created: " + texto_hresult(resultado));
    // The one failure that carries a download page, which is what makes avisar_fallo_de_arranque
    // offer a Yes/No question instead of a plain OK.
    if (resultado == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
        return {"the Microsoft Edge WebView2 Runtime is not installed (" +
                    codigo_hresult(resultado) + ")",
                std::string(pagina_runtime)};
    }
    return {"the WebView2 environment could not be created: " + texto_hresult(resultado), ""};
}

// Lo que comparten la espera y el manejador, que puede llegar a ejecutarse después.
struct EsperaEntorno {
    bool lista = false;
    HRESULT resultado = E_FAIL;
    Com<webview2::ICoreWebView2Environment> entorno;
};

}  // namespace

std::string texto_hresult(HRESULT resultado) {
    wchar_t* texto = nullptr;
    // With ALLOCATE_BUFFER the system reserves the text and stores its address through the cast
    // pointer, hence the LocalFree below. If the code has no message, the length is 0 and the
    // result is just the code in parentheses.
    DWORD largo = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(resultado), 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    std::string descripcion;
    if (largo > 0 && texto) {
        // System messages end in a full stop and a line break; "Access is denied.\r\n" is cut to
        // "Access is denied" so that the code can follow on the same line.
        while (largo > 0 && (texto[largo - 1] == L'\n' || texto[largo - 1] == L'\r' ||
                             texto[largo - 1] == L' ' || texto[largo - 1] == L'.')) {
            --largo;
        }
        descripcion = utf8_desde_utf16(std::wstring_view(texto, largo)) + " ";
    }
    LocalFree(texto);
    return descripcion + "(" + codigo_hresult(resultado) + ")";
}

std::string codigo_hresult(HRESULT resultado) {
    char codigo[32];
    // HRESULT is signed, so it goes through DWORD to print its bit pattern: -2147024894 comes out
    // as 0x80070002.
    std::snprintf(codigo, sizeof(codigo), "HRESULT 0x%08lX",
                  static_cast<unsigned long>(static_cast<DWORD>(resultado)));
    return codigo;
}

std::expected<webview2::CrearEntorno, std::string> cargar_cargador() {
    auto ejecutable = ruta_ejecutable();
    if (!ejecutable) return std::unexpected("the launcher's own path could not be read");
    std::filesystem::path ruta = ejecutable->parent_path() / nombre_cargador;
    // Por ruta completa: nunca una copia de otra carpeta de búsqueda.
    HMODULE cargador = LoadLibraryExW(ruta.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!cargador) {
        // The error code is taken before the message is built, because the calls that build it
        // could overwrite it.
        std::error_code error(static_cast<int>(GetLastError()), std::system_category());
        return std::unexpected("WebView2Loader.dll could not be loaded from " +
                               utf8_desde_utf16(ruta.native()) + ": " + texto_error_so(error));
    }
    auto crear = reinterpret_cast<webview2::CrearEntorno>(reinterpret_cast<void*>(
        GetProcAddress(cargador, "CreateCoreWebView2EnvironmentWithOptions")));
    if (!crear) {
        return std::unexpected(
            "WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions");
    }
    // On success the DLL stays loaded: the returned function lives inside it and is called later
    // through Escritorio.
    registrar_version_runtime(cargador);
    return crear;
}

// Turns WebView2's asynchronous creation into a blocking call by pumping this thread's messages
// until the handler sets lista. It needs escritorio.crear_entorno already filled in and COM
// started on this thread, the order construir_escritorio follows. escritorio.entorno is assigned
// only on success.
std::expected<void, FalloArranque> crear_entorno(Escritorio& escritorio) {
    auto espera = std::make_shared<EsperaEntorno>();
    Com<webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> manejador;
    // The lambda holds its own shared_ptr, so the state outlives this function if the loop is cut
    // short and the handler runs later.
    crear_manejador(manejador, webview2::iid_entorno_creado,
                    [espera](HRESULT resultado, webview2::ICoreWebView2Environment* entorno) {
                        espera->resultado = resultado;
                        // The argument is only lent for the duration of the call, so a reference
                        // is taken to keep the environment alive.
                        if (SUCCEEDED(resultado)) espera->entorno.compartir(entorno);
                        espera->lista = true;
                        return S_OK;
                    });
    std::wstring datos = carpeta_datos();
    HRESULT resultado = escritorio.crear_entorno(nullptr, datos.empty() ? nullptr : datos.c_str(),
                                                 nullptr, manejador.get());
    // An immediate failure returns here, since waiting for a handler that may not be called could
    // block for good.
    if (FAILED(resultado)) return std::unexpected(describir_fallo_entorno(resultado));
    // La respuesta llega por el bucle de mensajes de este hilo.
    MSG mensaje;
    // GetMessageW gives 0 on WM_QUIT and -1 on error; "> 0" stops on both, and lista still false
    // then tells that no answer came.
    while (!espera->lista && GetMessageW(&mensaje, nullptr, 0, 0) > 0) {
        TranslateMessage(&mensaje);
        DispatchMessageW(&mensaje);
    }
    if (!espera->lista) {
        return std::unexpected(FalloArranque{"the WebView2 environment was never created", ""});
    }
    if (FAILED(espera->resultado) || !espera->entorno) {
        return std::unexpected(describir_fallo_entorno(espera->resultado));
    }
    // Takes a second reference for Escritorio; the one in espera goes away with its last holder.
    escritorio.entorno.compartir(espera->entorno.get());
    return {};
}

}  // namespace tavoki
