#include "plataforma/windows/ruta_larga.hpp"

#include <windows.h>

namespace tavoki {

namespace {

// Con margen: CreateDirectoryW deja sitio para un nombre de 8.3 (248 en vez de 260).
constexpr std::size_t cabe = 248;

// Una llamada de Win32 que escribe una ruta en un búfer, con búfer mayor hasta que le cabe.
// Vacía si falla.
template <class Llamada>
std::wstring hasta_que_quepa(std::size_t inicial, Llamada&& llamada) {
    std::wstring texto(inicial, L'\0');
    for (;;) {
        DWORD largo = llamada(texto.data(), static_cast<DWORD>(texto.size()));
        if (largo == 0) return {};
        if (largo < texto.size()) {
            texto.resize(largo);
            return texto;
        }
        texto.resize(largo);  // no cabía: `largo` cuenta ya el nulo final
    }
}

}  // namespace

std::wstring ruta_larga(const std::filesystem::path& ruta) {
    const std::wstring& nativa = ruta.native();
    if (nativa.size() < cabe || nativa.starts_with(L"\\\\?\\")) return nativa;
    // "\\?\" no resuelve "." ni ".." ni admite "/": GetFullPathNameW hace la ruta absoluta,
    // normal y con "\" (también la de un recurso compartido, que std::filesystem no reconoce).
    std::wstring completa =
        hasta_que_quepa(nativa.size() + MAX_PATH, [&](wchar_t* bufer, DWORD largo) {
            return GetFullPathNameW(nativa.c_str(), largo, bufer, nullptr);
        });
    if (completa.empty()) return nativa;
    if (completa.starts_with(L"\\\\?\\") || completa.starts_with(L"\\\\.\\")) return completa;
    if (completa.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + completa.substr(2);
    return L"\\\\?\\" + completa;
}

std::wstring ruta_corta(const std::filesystem::path& ruta) {
    const std::wstring& nativa = ruta.native();
    if (nativa.size() < cabe) return nativa;
    std::wstring larga = ruta_larga(ruta);
    std::wstring corta = hasta_que_quepa(MAX_PATH, [&](wchar_t* bufer, DWORD largo) {
        return GetShortPathNameW(larga.c_str(), bufer, largo);
    });
    if (corta.empty()) return nativa;
    if (corta.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + corta.substr(8);
    if (corta.starts_with(L"\\\\?\\")) return corta.substr(4);
    return corta;
}

}  // namespace tavoki
