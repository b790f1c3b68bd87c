#include "plataforma/listado_carpeta.hpp"

#include <windows.h>

#include "plataforma/windows/busqueda.hpp"
#include "plataforma/windows/estado_windows.hpp"

namespace tavoki {

bool listar_carpeta(const std::filesystem::path& carpeta, VisitaCarpeta& visita) {
    WIN32_FIND_DATAW entrada;
    Busqueda busqueda(carpeta, entrada);
    bool vacia = !busqueda.abierta() && GetLastError() == ERROR_FILE_NOT_FOUND;
    if (!busqueda.abierta() && !vacia) return false;

    BY_HANDLE_FILE_INFORMATION propia{};
    if (informacion_archivo(carpeta, propia) != ERROR_SUCCESS) return false;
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
            es_carpeta = informacion_archivo(carpeta / ancho, destino) == ERROR_SUCCESS &&
                         (destino.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        }
        visita.nombre(ancho, es_carpeta);
    } while (busqueda.siguiente(entrada));
    return true;
}

}  // namespace tavoki
