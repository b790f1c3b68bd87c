#pragma once
// Una conexión aceptada por el servidor de prueba, con TLS o sin él, y la lectura de las
// peticiones que llegan por ella.
#include <openssl/ssl.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "apoyo/servidor_prueba.hpp"

namespace tavoki::prueba {

struct Conexion {
    int fd = -1;
    SSL* ssl = nullptr;     // nulo sin TLS
    std::string pendiente;  // bytes leídos tras la última cabecera

    long leer(char* destino, std::size_t n);
    bool escribir(std::string_view datos);
    // Lee hasta el final de una cabecera de petición; vacío si la conexión terminó.
    std::optional<std::string> leer_cabecera();
    // Salta `n` bytes (el cuerpo de una petición); false si la conexión terminó antes.
    bool descartar(std::size_t n);
};

// Método, ruta y cabeceras (nombres en minúscula, valores sin blancos a los lados); vacío si
// la línea de petición no se entiende.
std::optional<PeticionRecibida> analizar_peticion(const std::string& cabecera);

}  // namespace tavoki::prueba
