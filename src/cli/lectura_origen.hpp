#pragma once
// Un archivo del cliente leído una vez para publicarlo: su digest, su tamaño, si guarda una
// clave privada en PEM (la clave entera, no sólo su marca) y si guarda la clave de firmar.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/firma_p256.hpp"

namespace tavoki {

struct ArchivoOrigen {
    std::string digest;
    std::uint64_t tamano = 0;
    bool con_clave_privada = false;  // en PEM, fuera de un programa (ClavePemIncrustada)
    bool con_clave_firma = false;    // la de `clave_firma`, en cualquier archivo y forma
};

// `al_leer`, si se da, recibe cada trozo en orden (la copia que se escribe mientras se lee) y
// puede cortar la lectura con su mensaje. El error es el texto del sistema operativo.
std::expected<ArchivoOrigen, std::string> leer_origen(
    const std::filesystem::path& ruta,
    const std::function<std::expected<void, std::string>(std::string_view)>& al_leer = nullptr,
    const std::optional<EscalarP256>& clave_firma = std::nullopt);

}  // namespace tavoki
