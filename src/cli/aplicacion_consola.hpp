#pragma once
// Asa de aplicación sin ventana: los eventos van a la salida estándar.
#include <functional>
#include <future>
#include <mutex>

#include "plataforma/aplicacion.hpp"

namespace tavoki {

class AplicacionConsola : public Aplicacion {
  public:
    using Oyente = std::function<void(const std::string& evento, const std::string& carga)>;
    explicit AplicacionConsola(Oyente oyente) : oyente_(std::move(oyente)) {}
    ~AplicacionConsola() override { soltada_.set_value(); }

    // Se cumple cuando nadie guarda ya el asa: desde entonces nadie puede pedir la salida.
    std::future<void> soltada() { return soltada_.get_future(); }

    void emitir(const std::string& evento, const std::string& carga_json) override;
    // Termina el proceso con `codigo` tras vaciar la salida: no hay bucle del que salir.
    bool salir(int codigo) override;
    // Con el abridor por omisión del sistema (xdg-open, ShellExecuteW).
    std::expected<void, std::string> abrir_url(const std::string& url) override;

  private:
    std::mutex cerrojo_;
    Oyente oyente_;
    std::promise<void> soltada_;
};

}  // namespace tavoki
