#pragma once
// Las líneas del registro que escribe el motor, fuera de su lógica: cada sitio que las pide
// queda en una sola llamada.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "actualizador/registros.hpp"

namespace tavoki {

void registrar_comprobacion(const Plan& plan, std::uint64_t aciertos_cache);
void registrar_intento_fallido(std::string_view path, int intento, int intentos,
                               std::string_view fallo, std::chrono::milliseconds espera);
void registrar_archivo_terminado(std::string_view path,
                                 const std::expected<void, std::string>& hecho);

}  // namespace tavoki
