#pragma once
// El shell de escritorio: una ventana fija que muestra una página del contenido incrustado,
// el objeto `window.puente` de la página y el bucle de eventos. gtk/ lo implementa con
// WebKitGTK y windows/ con Win32 y WebView2.
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/aplicacion.hpp"
#include "plataforma/llamada.hpp"

namespace tavoki {

struct ArchivoContenido {
    std::string ruta;        // "/index.html"
    std::string_view bytes;  // incrustados en el ejecutable: viven lo que el proceso
};

struct ConfiguracionVentana {
    std::string producto;  // el nombre de la aplicación que ve el escritorio
    std::string titulo;
    int ancho = 0;  // tamaño interior en píxeles lógicos; la ventana no cambia de tamaño
    int alto = 0;
    std::string pagina;  // ruta en el contenido, "/index.html"
    std::vector<ArchivoContenido> contenido;
    std::string politica;  // Content-Security-Policy de cada respuesta del contenido
    std::string_view icono_png;
};

struct Escritorio;  // el de cada sistema

// Estado de salida de un arranque fallido: distinto de 0 y de los códigos que piden las
// salidas normales, así quien arranca el lanzador sabe que no llegó a mostrar su página.
inline constexpr int error_de_arranque = 101;

// Por qué no arrancó, como lo describe el shell, y, si falta algo que el jugador puede
// instalar, la página de descarga que se le ofrece abrir (vacía si no).
struct FalloArranque {
    std::string descripcion;
    std::string descarga;
};

// Inicia el sistema de ventanas y prepara la aplicación. El manejador sólo recibe llamadas de
// la página propia.
std::expected<std::shared_ptr<Escritorio>, FalloArranque> construir_escritorio(
    ConfiguracionVentana configuracion, ManejadorComandos manejador);

std::shared_ptr<Aplicacion> aplicacion_de(Escritorio& escritorio);

// Crea la ventana, carga la página y ejecuta el bucle de eventos hasta que la aplicación
// termina. Devuelve el código de salida: el pedido con Aplicacion::salir, 0 si se cerró la
// ventana, distinto de 0 si la ventana no pudo crearse o su página murió (en Windows, con
// el aviso de avisar_fallo_de_arranque y error_de_arranque si la vista no pudo crearse).
int ejecutar(Escritorio& escritorio);

// Muestra al jugador que el lanzador no pudo arrancar: en Windows, una caja de mensaje que
// espera a que la cierre y, si hay página de descarga, ofrece abrirla; en Linux basta el
// error estándar.
void avisar_fallo_de_arranque(const FalloArranque& fallo);

}  // namespace tavoki
