#pragma once
// El asa de la aplicación que reciben los comandos: eventos a la página, salida, abrir URL.
#include <expected>
#include <string>

namespace tavoki {

class Aplicacion {
  public:
    virtual ~Aplicacion() = default;
    // Seguro desde cualquier hilo; los eventos llegan a la página en el orden enviado.
    virtual void emitir(const std::string& evento, const std::string& carga_json) = 0;
    // Pide terminar con `codigo`; false si la aplicación ya no acepta peticiones.
    virtual bool salir(int codigo) = 0;
    // Con el manejador por omisión del escritorio; el error es la descripción del abridor.
    virtual std::expected<void, std::string> abrir_url(const std::string& url) = 0;
};

}  // namespace tavoki
