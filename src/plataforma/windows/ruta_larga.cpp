#include "plataforma/windows/ruta_larga.hpp"

#include <windows.h>

#include <system_error>

namespace tavoki {

std::wstring ruta_larga(const std::filesystem::path& ruta) {
    const std::wstring& nativa = ruta.native();
    // Con margen: CreateDirectoryW deja sitio para un nombre de 8.3 (248 en vez de 260).
    if (nativa.size() < 248 || nativa.starts_with(L"\\\\?\\")) return nativa;
    // "\\?\" no resuelve "." ni ".." ni admite "/": se hace aquí, sobre la ruta absoluta.
    std::error_code error;
    auto absoluta = std::filesystem::absolute(ruta, error);
    if (error) return nativa;
    std::wstring normal = absoluta.lexically_normal().make_preferred().native();
    if (normal.starts_with(L"\\\\.\\")) return normal;  // un dispositivo: sin cambios
    if (normal.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + normal.substr(2);
    if (normal.size() >= 3 && normal[1] == L':' && normal[2] == L'\\') return L"\\\\?\\" + normal;
    return normal;
}

}  // namespace tavoki
