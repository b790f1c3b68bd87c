#include "plataforma/lector_por_carpeta.hpp"

#include <windows.h>

#include <string_view>
#include <unordered_map>

#include "plataforma/windows/busqueda.hpp"
#include "plataforma/windows/estado_windows.hpp"

namespace tavoki {

namespace {

// Búsqueda por wstring_view sin crear una cadena por consulta.
struct HashAncho {
    using is_transparent = void;
    std::size_t operator()(std::wstring_view texto) const {
        return std::hash<std::wstring_view>{}(texto);
    }
};

}  // namespace

// Sólo archivos normales: las carpetas y los puntos de reanálisis (enlaces, uniones) van por
// la ruta entera, que los sigue. La comparación es exacta: otra grafía del nombre, que Windows
// daría por la misma, también va por la ruta entera.
struct LectorPorCarpeta::Listado {
    std::wstring carpeta;
    std::unordered_map<std::wstring, EstadoArchivo, HashAncho, std::equal_to<>> archivos;

    void listar(std::wstring_view nueva) {
        carpeta.assign(nueva);
        archivos.clear();
        WIN32_FIND_DATAW entrada;
        Busqueda busqueda(carpeta, entrada);
        if (!busqueda.abierta()) return;
        do {
            constexpr DWORD aparte = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
            if (entrada.dwFileAttributes & aparte) continue;
            EstadoArchivo estado{
                (static_cast<std::uint64_t>(entrada.nFileSizeHigh) << 32) | entrada.nFileSizeLow,
                nanos_desde_filetime(entrada.ftLastWriteTime)};
            archivos.emplace(entrada.cFileName, estado);
        } while (busqueda.siguiente(entrada));
    }
};

LectorPorCarpeta::LectorPorCarpeta() = default;
LectorPorCarpeta::~LectorPorCarpeta() = default;

std::expected<EstadoArchivo, std::string> LectorPorCarpeta::estado_archivo(
    const std::filesystem::path& ruta) {
    const std::wstring& nativa = ruta.native();
    auto corte = nativa.find_last_of(L"\\/");
    if (corte == std::wstring::npos || corte == 0 || corte + 1 == nativa.size())
        return tavoki::estado_archivo(ruta);
    std::wstring_view carpeta(nativa.data(), corte);
    if (!listado_) listado_ = std::make_unique<Listado>();
    if (carpeta != listado_->carpeta) listado_->listar(carpeta);
    auto hallado = listado_->archivos.find(std::wstring_view(nativa).substr(corte + 1));
    if (hallado != listado_->archivos.end()) return hallado->second;
    return tavoki::estado_archivo(ruta);
}

// Win32 no abre archivos relativos a un HANDLE de carpeta: cada uno va por su ruta entera.
std::expected<ArchivoLectura, std::string> LectorPorCarpeta::abrir(
    const std::filesystem::path& ruta) {
    return ArchivoLectura::abrir(ruta);
}

}  // namespace tavoki
