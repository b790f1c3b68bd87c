// El TavoKI.exe de las pruebas de arranque: deja "arranque.txt" en su carpeta de trabajo (que
// tiene que ser la del cliente) con esa carpeta y su línea de órdenes, en UTF-8. Sin consola,
// como el juego de verdad, y sin búferes de MAX_PATH: también arranca en carpetas largas.
#include <windows.h>

#include <string>

namespace {

std::string utf8(const std::wstring& texto) {
    int largo = WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()),
                                    nullptr, 0, nullptr, nullptr);
    std::string resultado(static_cast<std::size_t>(largo), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), resultado.data(),
                        largo, nullptr, nullptr);
    return resultado;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::wstring carpeta(GetCurrentDirectoryW(0, nullptr), L'\0');
    carpeta.resize(GetCurrentDirectoryW(static_cast<DWORD>(carpeta.size()), carpeta.data()));
    std::string texto = utf8(carpeta + L"\n" + GetCommandLineW() + L"\n");
    HANDLE marca = CreateFileW(L"arranque.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marca == INVALID_HANDLE_VALUE) return 1;
    DWORD escritos = 0;
    bool escrita =
        WriteFile(marca, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr) &&
        escritos == texto.size();
    return CloseHandle(marca) && escrita ? 0 : 1;
}
