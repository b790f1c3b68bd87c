#pragma once
// Parámetros del motor. Los valores por omisión son los de fábrica; las pruebas acortan
// esperas y plazos.
#include <chrono>
#include <vector>

#include "actualizador/cliente_http.hpp"
#include "plataforma/archivo_en_uso.hpp"

namespace tavoki {

struct AjustesDescarga {
    int intentos = 10;
    std::chrono::milliseconds espera_unidad{1000};  // tras el intento k se espera k unidades
    int en_vuelo = 3;                               // descargas a la vez en una actualización
    // Con clave: los archivos que el proceso tiene en uso (su ejecutable, su cargador), que se
    // sustituyen apartándolos (sustitucion_en_uso.hpp).
    std::vector<IdentidadArchivo> en_uso;
};

struct AjustesMotor {
    AjustesHttp http;
    AjustesDescarga descarga;
};

}  // namespace tavoki
