#pragma once
// La pregunta que una actualización hace al servidor cuando un archivo llega con otro digest:
// ¿sigue sirviendo el manifiesto del que salió el plan? Si no, ningún intento más puede casar.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "actualizador/cliente_http.hpp"
#include "actualizador/manifiesto_planeado.hpp"

namespace tavoki {

// La comparten los trabajadores de una actualización: varios archivos que fallan a la vez
// esperan la misma respuesta, y un "ya es otro" vale para el resto de la ejecución.
class ManifiestoVigente {
  public:
    // Sin `planeado` (ninguna comprobación de este proceso lo leyó) nunca pregunta. Con
    // `clave_pem`, sólo un manifiesto nuevo de firma válida cuenta como otro.
    ManifiestoVigente(ClienteHttp& cliente, std::optional<ManifiestoPlaneado> planeado,
                      std::string clave_pem);

    // true si el servidor ya sirve otro manifiesto. Una pregunta que falla, un 304 o los mismos
    // bytes dicen que no.
    bool cambiado();

  private:
    bool preguntar();

    ClienteHttp& cliente_;
    const std::optional<ManifiestoPlaneado> planeado_;
    const std::string clave_pem_;
    std::mutex cerrojo_;
    std::condition_variable respondida_;
    bool en_curso_ = false;
    std::uint64_t respuestas_ = 0;
    bool cambiado_ = false;
};

}  // namespace tavoki
