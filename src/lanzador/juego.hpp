#pragma once
// Carpeta del cliente, arranque del juego y página de votos.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "plataforma/aplicacion.hpp"
#include "plataforma/proceso.hpp"

namespace tavoki {

// Carpeta fija para el lanzador que no sabe dónde está o que corre desde una salida de
// compilación, que nunca es un cliente.
inline constexpr const char* carpeta_de_reserva = "C:\\Corvane\\client";
inline constexpr const char* ejecutable_juego = "TavoKI.exe";

// La carpeta del ejecutable, o la de reserva si falta o es una salida de compilación.
std::string carpeta_cliente(const std::optional<std::filesystem::path>& ejecutable);
std::string carpeta_cliente();

// "dir" + "TavoKI.exe" con la regla de unión de Windows (sin separador doble).
std::string ruta_juego(const std::string& dir);

// Inicia el juego; tras el éxito, la aplicación sale con 0 a los 1,5 s.
std::expected<void, std::string> jugar(const std::string& dir,
                                       std::shared_ptr<Aplicacion> aplicacion);

// Pide a la aplicación salir con 0; si ya no acepta peticiones, termina aquí mismo.
void salir_con_cero(const std::shared_ptr<Aplicacion>& aplicacion);

std::expected<void, std::string> votar(Aplicacion& aplicacion, const std::string& url_voto);

}  // namespace tavoki
