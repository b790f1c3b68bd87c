#pragma once
// Busca, en un archivo leído a trozos, una clave privada en PEM de verdad: una línea BEGIN, un
// cuerpo en base64 y la línea END de la misma etiqueta. Una marca suelta no lo es, y un programa
// (ELF, PE, Mach-O) no es un archivo de clave: ssh-keygen, las bibliotecas de TLS y el propio
// lanzador se publican.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tavoki {

// Un programa, por sus primeros bytes.
bool es_programa(std::string_view inicio);

class ClavePemIncrustada {
  public:
    // `al_cerrar`, si se da, recibe el DER de cada clave entera leída, también dentro de un
    // programa (que por lo demás no cuenta) y tras la primera: quien busca una clave concreta,
    // la de firmar, la busca ahí.
    explicit ClavePemIncrustada(std::function<void(std::string_view der)> al_cerrar = nullptr)
        : al_cerrar_(std::move(al_cerrar)) {}
    void anadir(std::string_view trozo);
    // Tras el último trozo: la última línea puede no acabar en salto.
    bool encontrada();

  private:
    enum class Estado { fuera, cabeceras, cuerpo };
    void poner(std::string_view parte);
    void cerrar_linea();

    Estado estado_ = Estado::fuera;
    std::string linea_;        // la línea en curso, o su final si es muy larga
    bool larga_ = false;       // la línea en curso pasó del tope y sólo queda su final
    bool barra_ = false;       // el trozo anterior acabó en '\': "\n" escrito en un texto
    std::string etiqueta_;     // la de la línea BEGIN abierta ("EC PRIVATE KEY")
    bool solo_base64_ = true;  // la línea en curso no tiene más que base64 y blancos
    bool con_base64_ = false;  // el cuerpo abierto ya tiene alguna línea de base64
    bool hallada_ = false;
    bool primer_trozo_ = true;
    bool programa_ = false;
    std::function<void(std::string_view)> al_cerrar_;
    std::string cuerpo_;            // con `al_cerrar_`: el base64 del cuerpo abierto
    std::string cuerpo_linea_;      // y el de la línea en curso, si es del cuerpo
    bool cuerpo_excedido_ = false;  // más largo que cualquier clave P-256: no se guarda
};

}  // namespace tavoki
