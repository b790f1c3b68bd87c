#pragma once
// Con clave de publicador, una actualización sólo instala lo que un manifiesto verificado por
// este proceso publica para esa misma carpeta: un plan hecho a mano no salta la firma.
#include <memory>
#include <string>
#include <vector>

#include "actualizador/registros.hpp"

namespace tavoki {

// El último manifiesto aceptado para `dir` (el texto tal como llegó), en lugar del anterior.
void recordar_manifiesto_verificado(const std::string& dir,
                                    std::shared_ptr<const Manifiesto> manifiesto);

// Si cada entrada (path, sha256, size) está en el último manifiesto verificado para `dir`.
bool plan_verificado(const std::string& dir, const std::vector<ArchivoRemoto>& pendientes);

}  // namespace tavoki
