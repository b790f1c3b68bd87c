#pragma once
// Cuando una actualización ya no puede acabar bien (se publicó otro parche, el disco está
// lleno), ningún archivo más se intenta: todos sus trabajadores lo ven y acaban con el mismo
// mensaje.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "actualizador/carpetas_destino.hpp"

namespace tavoki {

class ManifiestoVigente;

inline constexpr const char* mensaje_parche_nuevo =
    "A new patch was published during the update: check for updates again.";

// Cuánto sitio más hace falta, si se sabe lo libre; si no, todo lo `necesario`.
std::string mensaje_sin_espacio(std::uint64_t necesario, std::optional<std::uint64_t> libre);

class FinAnticipado {
  public:
    // El primer motivo queda; los siguientes no lo cambian.
    void terminar(const std::string& mensaje);
    bool terminada() const { return terminada_.load(std::memory_order_acquire); }
    std::optional<std::string> motivo() const;
    // Espera `plazo`, o menos si la actualización termina antes; true si terminó.
    bool esperar(std::chrono::milliseconds plazo);

  private:
    mutable std::mutex cerrojo_;
    std::condition_variable aviso_;
    std::optional<std::string> motivo_;
    std::atomic<bool> terminada_{false};
};

// Lo que una actualización presta a cada una de sus descargas.
struct ControlDescarga {
    FinAnticipado& fin;
    ManifiestoVigente& vigente;
    CarpetasDestino& carpetas;  // creadas y listadas una vez en toda la actualización
    // Bytes que aún faltan en disco para los archivos no terminados (lo que sus temporales no
    // tienen): lo que el mensaje de disco lleno pide liberar, menos lo libre.
    std::function<std::uint64_t()> bytes_pendientes;
};

}  // namespace tavoki
