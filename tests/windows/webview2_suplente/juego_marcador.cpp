// TavoKI.exe de prueba: deja junto a sí "marca.txt" con su carpeta de trabajo y su línea de
// órdenes, para ver cómo lo arrancó el lanzador.
#include <windows.h>

#include <string>

int wmain() {
    wchar_t propio[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, propio, MAX_PATH);
    std::wstring marca = propio;
    marca = marca.substr(0, marca.find_last_of(L'\\') + 1) + L"marca.txt";
    wchar_t carpeta[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, carpeta);
    std::wstring texto = std::wstring(carpeta) + L"\n" + GetCommandLineW() + L"\n";
    int largo = WideCharToMultiByte(CP_UTF8, 0, texto.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(largo, '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto.c_str(), -1, utf8.data(), largo, nullptr, nullptr);
    HANDLE archivo = CreateFileW(marca.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD escritos = 0;
    WriteFile(archivo, utf8.data(), static_cast<DWORD>(utf8.size() - 1), &escritos, nullptr);
    CloseHandle(archivo);
    return 0;
}
