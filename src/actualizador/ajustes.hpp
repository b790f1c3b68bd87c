#pragma once
// Parámetros del motor. Los valores por omisión son los de fábrica; las pruebas acortan
// esperas y plazos.
#include <chrono>

#include "actualizador/cliente_http.hpp"

namespace tavoki {

struct AjustesDescarga {
    int intentos = 10;
    std::chrono::milliseconds espera_unidad{1000};  // tras el intento k se espera k unidades
    int en_vuelo = 3;                               // descargas a la vez en una actualización
};

struct AjustesMotor {
    AjustesHttp http;
    AjustesDescarga descarga;
};

}  // namespace tavoki
