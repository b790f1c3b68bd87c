#pragma once
// El estado de archivo a partir de lo que da GetFileInformationByHandle.
#include <windows.h>

#include <filesystem>

#include "plataforma/estado_archivo.hpp"
#include "plataforma/windows/ruta_larga.hpp"

namespace tavoki {

// FILETIME cuenta décimas de microsegundo desde 1601-01-01 UTC.
inline Nanos nanos_desde_filetime(FILETIME hora) {
    constexpr std::uint64_t desde_1601_a_1970 = 116'444'736'000'000'000ull;
    std::uint64_t decimas =
        (static_cast<std::uint64_t>(hora.dwHighDateTime) << 32) | hora.dwLowDateTime;
    if (decimas < desde_1601_a_1970) return 0;
    return static_cast<Nanos>(decimas - desde_1601_a_1970) * 100u;
}

inline EstadoArchivo estado_desde_informacion(const BY_HANDLE_FILE_INFORMATION& datos) {
    return {(static_cast<std::uint64_t>(datos.nFileSizeHigh) << 32) | datos.nFileSizeLow,
            nanos_desde_filetime(datos.ftLastWriteTime)};
}

// Abre `ruta` sólo para leer sus atributos, a través de enlaces simbólicos y uniones, sea
// archivo o carpeta, sin estorbar a quien la tenga abierta.
inline HANDLE abrir_para_atributos(const wchar_t* ruta) {
    return CreateFileW(ruta, FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Los datos de lo que hay en `ruta`, a través de enlaces y uniones: ERROR_SUCCESS, o el código
// de Win32 del fallo.
inline DWORD informacion_archivo(const std::filesystem::path& ruta,
                                 BY_HANDLE_FILE_INFORMATION& datos) {
    HANDLE archivo = abrir_para_atributos(ruta_larga(ruta).c_str());
    if (archivo == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD codigo = GetFileInformationByHandle(archivo, &datos) ? ERROR_SUCCESS : GetLastError();
    CloseHandle(archivo);
    return codigo;
}

}  // namespace tavoki
