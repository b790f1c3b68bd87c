// El registro del suplente: líneas JSON escritas al momento (el lanzador termina con _Exit, sin
// vaciar nada), desde cualquier hilo.
#include <mutex>

#include "suplente.hpp"

namespace suplente {

namespace {

std::mutex cerrojo;
HANDLE archivo = INVALID_HANDLE_VALUE;
// El hilo que creó el entorno: el shell debe llamar a la vista sólo desde él.
DWORD hilo_ventana = 0;

}  // namespace

void abrir_registro(const std::wstring& ruta) {
    hilo_ventana = GetCurrentThreadId();
    archivo = CreateFileW(ruta.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void anotar(json linea) {
    linea["ms"] = GetTickCount64();
    // El lanzador que vuelve a arrancar tras sustituirse escribe en el mismo registro.
    linea["pid"] = GetCurrentProcessId();
    if (linea["t"] == "llamada" && GetCurrentThreadId() != hilo_ventana) {
        anotar({{"t", "fallo"}, {"texto", "called off the window thread: " + linea.dump()}});
    }
    std::string texto = linea.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::lock_guard guarda(cerrojo);
    DWORD escritos = 0;
    if (archivo != INVALID_HANDLE_VALUE) {
        WriteFile(archivo, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr);
    }
}

void fallar(const std::string& texto) {
    anotar({{"t", "fallo"}, {"texto", texto}});
}

std::string utf8(const wchar_t* texto) {
    if (!texto) return {};
    int largo = WideCharToMultiByte(CP_UTF8, 0, texto, -1, nullptr, 0, nullptr, nullptr);
    std::string salida(largo > 0 ? largo - 1 : 0, '\0');
    if (largo > 1)
        WideCharToMultiByte(CP_UTF8, 0, texto, -1, salida.data(), largo, nullptr, nullptr);
    return salida;
}

std::wstring utf16(const std::string& texto) {
    int largo =
        MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0);
    std::wstring salida(largo, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), salida.data(),
                        largo);
    return salida;
}

LPWSTR copia_com(const std::wstring& texto) {
    auto* copia = static_cast<LPWSTR>(CoTaskMemAlloc((texto.size() + 1) * sizeof(wchar_t)));
    if (copia) std::copy(texto.c_str(), texto.c_str() + texto.size() + 1, copia);
    return copia;
}

}  // namespace suplente
