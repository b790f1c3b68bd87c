#include "plataforma/version_sistema.hpp"

#include <windows.h>

namespace tavoki {

std::string version_sistema() {
    // GetVersionEx miente a un programa sin manifiesto de compatibilidad; ntdll no.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return "Windows";
    using ObtenerVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto obtener = reinterpret_cast<ObtenerVersion>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    std::string texto = "Windows";
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (obtener && obtener(&info) == 0)
        texto += " " + std::to_string(info.dwMajorVersion) + "." +
                 std::to_string(info.dwMinorVersion) + "." + std::to_string(info.dwBuildNumber);
    // Bajo Wine, su versión: lo que falla allí puede no fallar en Windows.
    using VersionWine = const char*(CDECL*)();
    auto wine = reinterpret_cast<VersionWine>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    if (wine) {
        texto += " (Wine ";
        texto += wine();
        texto += ")";
    }
    return texto;
}

}  // namespace tavoki
