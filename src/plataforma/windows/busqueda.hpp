#pragma once
// La lista de una carpeta con FindFirstFileExW, cerrada al salir de su ámbito (también si
// quien la recorre lanza una excepción a mitad).
#include <windows.h>

#include <filesystem>
#include <string>

#include "plataforma/windows/ruta_larga.hpp"

namespace tavoki {

class Busqueda {
  public:
    // Deja en `entrada` el primer nombre. Si no se abre, GetLastError() dice por qué.
    Busqueda(const std::filesystem::path& carpeta, WIN32_FIND_DATAW& entrada) {
        std::wstring patron = ruta_larga(carpeta);
        if (!patron.empty() && patron.back() != L'\\' && patron.back() != L'/') patron += L'\\';
        patron += L'*';
        // Información básica (sin el nombre corto 8.3) y lecturas grandes: una sola pasada.
        manejador_ = FindFirstFileExW(patron.c_str(), FindExInfoBasic, &entrada,
                                      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    }
    Busqueda(const Busqueda&) = delete;
    Busqueda& operator=(const Busqueda&) = delete;
    ~Busqueda() {
        if (abierta()) FindClose(manejador_);
    }

    bool abierta() const { return manejador_ != INVALID_HANDLE_VALUE; }
    bool siguiente(WIN32_FIND_DATAW& entrada) { return FindNextFileW(manejador_, &entrada); }

  private:
    HANDLE manejador_;
};

}  // namespace tavoki
