#include "plataforma/windows/ruta_larga.hpp"

#include <windows.h>

namespace tavoki {

std::wstring ruta_larga(const std::filesystem::path& ruta) {
    const std::wstring& nativa = ruta.native();
    // Con margen: CreateDirectoryW deja sitio para un nombre de 8.3 (248 en vez de 260).
    if (nativa.size() < 248 || nativa.starts_with(L"\\\\?\\")) return nativa;
    // "\\?\" no resuelve "." ni ".." ni admite "/": GetFullPathNameW hace la ruta absoluta,
    // normal y con "\" (también la de un recurso compartido, que std::filesystem no reconoce).
    std::wstring completa(nativa.size() + MAX_PATH, L'\0');
    for (;;) {
        DWORD largo = GetFullPathNameW(nativa.c_str(), static_cast<DWORD>(completa.size()),
                                       completa.data(), nullptr);
        if (largo == 0) return nativa;
        if (largo < completa.size()) {
            completa.resize(largo);
            break;
        }
        completa.resize(largo);  // no cabía: `largo` cuenta ya el nulo final
    }
    if (completa.starts_with(L"\\\\?\\") || completa.starts_with(L"\\\\.\\")) return completa;
    if (completa.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + completa.substr(2);
    return L"\\\\?\\" + completa;
}

}  // namespace tavoki
