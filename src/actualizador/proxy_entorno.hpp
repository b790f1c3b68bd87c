#pragma once
// El proxy que libcurl toma del entorno para una URL https, sin usuario ni contraseña: lo que
// el registro y `doctor` pueden mostrar.
#include <optional>
#include <string>
#include <string_view>

namespace tavoki {

struct ProxyEntorno {
    std::string variable;   // "https_proxy", "HTTPS_PROXY", "all_proxy" o "ALL_PROXY"
    std::string url;        // sin credenciales
    std::string sin_proxy;  // el valor de no_proxy / NO_PROXY, tal cual (no lleva secretos)
};

std::optional<ProxyEntorno> proxy_entorno();

// La URL de un proxy sin "usuario:contraseña@"; si no se entiende, sólo lo que sigue a la '@'.
std::string sin_credenciales(std::string_view url);

}  // namespace tavoki
