/*
 * Installs a process-wide filter for unhandled exceptions that writes a minidump into the log's
 * folder and then records the crash in the log. Preparation has to run first, because it stores
 * the folder the filter reads; without a log path no filter is installed.
 */
#include "plataforma/volcado_fallo.hpp"

// clang-format off
#include <windows.h>
#include <dbghelp.h>
// clang-format on

#include <cstdio>
#include <string>

#include "plataforma/registro_diagnostico.hpp"
#include "plataforma/ruta_registro.hpp"

namespace tavoki {
namespace {

// Se calcula al preparar: dentro del filtro el montón puede estar roto.
std::wstring carpeta_volcados;

LONG WINAPI al_caer(EXCEPTION_POINTERS* excepcion) {
    SYSTEMTIME hora;
    GetSystemTime(&hora);
    wchar_t nombre[96];
    std::swprintf(nombre, 96, L"crash-%04u%02u%02uT%02u%02u%02uZ-%lu.dmp", hora.wYear, hora.wMonth,
                  hora.wDay, hora.wHour, hora.wMinute, hora.wSecond, GetCurrentProcessId());
    std::wstring ruta = carpeta_volcados + L"\\" + nombre;
    HANDLE archivo = CreateFileW(ruta.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    bool escrito = false;
    if (archivo != INVALID_HANDLE_VALUE) {
        // FALSE says that the exception pointers belong to this process's own address space.
        MINIDUMP_EXCEPTION_INFORMATION datos{GetCurrentThreadId(), excepcion, FALSE};
        escrito = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), archivo,
                                    MiniDumpNormal, &datos, nullptr, nullptr);
        CloseHandle(archivo);
        // Deleted only after CloseHandle: the file was opened without sharing, so an open handle
        // would block the deletion.
        if (!escrito) DeleteFileW(ruta.c_str());
    }
    char codigo[16];
    std::snprintf(codigo, sizeof codigo, "0x%08lX", excepcion->ExceptionRecord->ExceptionCode);
    std::string nombre_utf8(nombre, nombre + wcslen(nombre));  // sólo ASCII
    registrar_error(std::string("crash: exception ") + codigo +
                    (escrito ? ", minidump " + nombre_utf8 + " beside this log"
                             : std::string(", no minidump could be written")));
    // Flushed before returning, since continuing the search hands the crash to the system's usual
    // handling, which normally ends the process.
    vaciar_registro();
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void preparar_volcado_fallo() {
    auto registro = ruta_registro();
    if (!registro) return;
    carpeta_volcados = registro->parent_path().wstring();
    SetUnhandledExceptionFilter(al_caer);
}

}  // namespace tavoki
