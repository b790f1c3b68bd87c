#pragma once
// Proveedores de algoritmos de CNG. Abrir uno es lo caro de CNG: cada uso guarda el suyo en un
// estático y lo abre una sola vez por proceso.
// windows.h antes que bcrypt.h, que depende de sus definiciones.
#include <windows.h>

#include <bcrypt.h>

namespace tavoki {

// El proveedor del algoritmo (BCRYPT_SHA256_ALGORITHM, …), o nulo si el sistema no lo ofrece.
inline BCRYPT_ALG_HANDLE abrir_proveedor_cng(LPCWSTR algoritmo) {
    BCRYPT_ALG_HANDLE abierto = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&abierto, algoritmo, nullptr, 0)))
        return nullptr;
    return abierto;
}

}  // namespace tavoki
