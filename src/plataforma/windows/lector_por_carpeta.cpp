#include "plataforma/lector_por_carpeta.hpp"

namespace tavoki {

// Windows no abre archivos relativos a un HANDLE de carpeta con las llamadas de Win32: cada
// archivo va por su ruta entera.
LectorPorCarpeta::~LectorPorCarpeta() = default;

std::expected<EstadoArchivo, std::string> LectorPorCarpeta::estado_archivo(
    const std::filesystem::path& ruta) {
    return tavoki::estado_archivo(ruta);
}

std::expected<ArchivoLectura, std::string> LectorPorCarpeta::abrir(
    const std::filesystem::path& ruta) {
    return ArchivoLectura::abrir(ruta);
}

}  // namespace tavoki
