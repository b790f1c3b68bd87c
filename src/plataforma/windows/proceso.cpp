// windows.h antes que shellapi.h, que depende de sus definiciones.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>

#include "plataforma/proceso.hpp"
#include "plataforma/windows/ruta_larga.hpp"

namespace tavoki {

Arranque iniciar_programa(const std::filesystem::path& programa,
                          const std::filesystem::path& carpeta) {
    // El juego pide administrador: "runas" muestra el aviso de elevación de Windows.
    // ShellExecuteW no acepta rutas con "\\?\": una carpeta larga va con sus nombres cortos.
    std::wstring archivo = ruta_corta(programa);
    std::wstring trabajo = ruta_corta(carpeta);
    HINSTANCE resultado =
        ShellExecuteW(nullptr, L"runas", archivo.c_str(), nullptr, trabajo.c_str(), SW_SHOWNORMAL);
    // ShellExecuteW devuelve un código, no un módulo: mayor que 32 es éxito.
    auto codigo = reinterpret_cast<std::intptr_t>(resultado);
    if (codigo > 32) return {TipoArranque::iniciado, codigo};
    switch (codigo) {
        case 0:
        case SE_ERR_OOM:  // 8
            return {TipoArranque::sin_memoria, codigo};
        case ERROR_FILE_NOT_FOUND:  // 2
        case ERROR_PATH_NOT_FOUND:  // 3
            return {TipoArranque::no_encontrado, codigo};
        case SE_ERR_ACCESSDENIED:  // 5: el usuario rechazó la elevación
            return {TipoArranque::acceso_denegado, codigo};
        default:
            return {TipoArranque::otro, codigo};
    }
}

}  // namespace tavoki
