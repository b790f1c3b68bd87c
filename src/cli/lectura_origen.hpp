#pragma once
// Un archivo del cliente leído una vez para publicarlo: su digest, su tamaño y si guarda una
// clave privada en PEM (la clave entera, no sólo su marca), que nunca debe salir con el cliente.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tavoki {

struct ArchivoOrigen {
    std::string digest;
    std::uint64_t tamano = 0;
    bool con_clave_privada = false;
};

// `al_leer`, si se da, recibe cada trozo en orden (la copia que se escribe mientras se lee) y
// puede cortar la lectura con su mensaje. El error es el texto del sistema operativo.
std::expected<ArchivoOrigen, std::string> leer_origen(
    const std::filesystem::path& ruta,
    const std::function<std::expected<void, std::string>(std::string_view)>& al_leer = nullptr);

}  // namespace tavoki
