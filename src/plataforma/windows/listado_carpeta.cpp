#include "plataforma/listado_carpeta.hpp"

#include <windows.h>

#include <string>

#include "plataforma/windows/estado_windows.hpp"
#include "plataforma/windows/ruta_larga.hpp"
#include "plataforma/windows/utf16.hpp"

namespace tavoki {

namespace {

struct Busqueda {
    HANDLE manejador;
    ~Busqueda() {
        if (manejador != INVALID_HANDLE_VALUE) FindClose(manejador);
    }
};

// Los datos de lo que hay en `ruta`, a través de enlaces y uniones.
bool informacion(const std::filesystem::path& ruta, BY_HANDLE_FILE_INFORMATION& datos) {
    HANDLE archivo = abrir_para_atributos(ruta_larga(ruta).c_str());
    if (archivo == INVALID_HANDLE_VALUE) return false;
    bool leido = GetFileInformationByHandle(archivo, &datos);
    CloseHandle(archivo);
    return leido;
}

}  // namespace

bool listar_carpeta(const std::filesystem::path& carpeta, VisitaCarpeta& visita) {
    std::wstring patron = ruta_larga(carpeta);
    if (!patron.empty() && patron.back() != L'\\' && patron.back() != L'/') patron += L'\\';
    patron += L'*';
    // Información básica (sin el nombre corto 8.3) y lecturas grandes: una sola pasada.
    WIN32_FIND_DATAW entrada;
    Busqueda busqueda{FindFirstFileExW(patron.c_str(), FindExInfoBasic, &entrada,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH)};
    bool vacia =
        busqueda.manejador == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND;
    if (busqueda.manejador == INVALID_HANDLE_VALUE && !vacia) return false;

    BY_HANDLE_FILE_INFORMATION propia{};
    if (!informacion(carpeta, propia)) return false;
    IdentidadCarpeta identidad{
        propia.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(propia.nFileIndexHigh) << 32) | propia.nFileIndexLow};
    if (!visita.entrar(identidad) || vacia) return true;

    // Un error de FindNextFileW acaba la lista con lo ya entregado.
    do {
        std::wstring_view ancho = entrada.cFileName;
        if (ancho == L"." || ancho == L"..") continue;
        bool es_carpeta = (entrada.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Un enlace simbólico o una unión: se pregunta por lo que hay al otro lado.
        if (entrada.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            BY_HANDLE_FILE_INFORMATION destino{};
            es_carpeta = informacion(carpeta / ancho, destino) &&
                         (destino.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        }
        visita.nombre(utf8_desde_utf16(ancho), es_carpeta);
    } while (FindNextFileW(busqueda.manejador, &entrada));
    return true;
}

}  // namespace tavoki
