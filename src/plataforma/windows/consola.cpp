#include "plataforma/consola.hpp"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "plataforma/windows/utf16.hpp"

namespace tavoki {

void preparar_consola() {
    // Los textos del motor son UTF-8; la consola los muestra como tales.
    SetConsoleOutputCP(CP_UTF8);
    // Sin traducir "\n" a "\r\n": la misma salida byte a byte que en Linux.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // La línea de progreso se reescribe con "\r\033[K".
    HANDLE salida = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD modo = 0;
    if (GetConsoleMode(salida, &modo))
        SetConsoleMode(salida, modo | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

std::vector<std::string> argumentos_utf8(int argc, char** argv) {
    int cuantos = 0;
    LPWSTR* anchos = CommandLineToArgvW(GetCommandLineW(), &cuantos);
    if (anchos == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> resultado;
    for (int i = 0; i < cuantos; ++i) resultado.push_back(utf8_desde_utf16(anchos[i]));
    LocalFree(anchos);
    return resultado;
}

bool salida_es_terminal() {
    return _isatty(_fileno(stdout)) != 0;
}

}  // namespace tavoki
