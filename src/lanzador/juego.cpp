#include "lanzador/juego.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "lanzador/registro_juego.hpp"
#include "plataforma/estado_archivo.hpp"
#include "plataforma/minusculas.hpp"
#include "plataforma/registro_diagnostico.hpp"
#include "plataforma/ruta_texto.hpp"

namespace tavoki {

namespace {

// Da tiempo al jugador para ver el último mensaje de la página antes de que el lanzador se
// cierre.
constexpr auto espera_salida = std::chrono::seconds(1) + std::chrono::nanoseconds(500'000'000);

#ifdef _WIN32
constexpr char separador = '\\';
#else
constexpr char separador = '/';
#endif

// "C:", "d:": una unidad sin carpeta, a la que Windows une sin separador.
bool es_unidad_sola(std::string_view dir) {
    if (dir.size() != 2 || dir[1] != ':') return false;
    char letra = dir[0];
    return (letra >= 'A' && letra <= 'Z') || (letra >= 'a' && letra <= 'z');
}

void programar_salida(std::shared_ptr<Aplicacion> aplicacion) {
    try {
        std::thread([aplicacion] {
            std::this_thread::sleep_for(espera_salida);
            salir_con_cero(aplicacion);
        }).detach();
    } catch (const std::system_error&) {
        // Sin hilo para esperar: el juego ya arrancó, así que se sale sin la espera.
        salir_con_cero(aplicacion);
    }
}

}  // namespace

void salir_con_cero(const std::shared_ptr<Aplicacion>& aplicacion) {
    if (aplicacion && aplicacion->salir(0)) return;
    // La aplicación ya no acepta peticiones: se termina aquí mismo.
    cerrar_registro();
    std::fflush(nullptr);
    std::_Exit(0);
}

std::string carpeta_cliente(const std::optional<std::filesystem::path>& ejecutable) {
    if (!ejecutable) return carpeta_de_reserva;
    // Una raíz ("/", "C:\") no tiene carpeta padre.
    if (!ejecutable->has_relative_path()) return carpeta_de_reserva;
    std::string padre = texto_desde_ruta(ejecutable->parent_path());

    std::string comparable = padre;
    std::ranges::replace(comparable, '\\', '/');
    comparable = minusculas(comparable);
    // Un lanzador recién compilado corre desde la carpeta de salida de la compilación, que no
    // es un cliente: se le da la carpeta de reserva, como a un lanzador sin carpeta.
    if (comparable.ends_with("/target/debug") || comparable.ends_with("/target/release")) {
        return carpeta_de_reserva;
    }
    return padre;
}

std::string carpeta_cliente() {
    return carpeta_cliente(ruta_ejecutable());
}

std::string ruta_juego(const std::string& dir) {
    bool sin_separador =
        dir.empty() || es_unidad_sola(dir) || dir.back() == '/' || dir.back() == '\\';
    return sin_separador ? dir + ejecutable_juego : dir + separador + ejecutable_juego;
}

std::expected<void, std::string> jugar(const std::string& dir,
                                       std::shared_ptr<Aplicacion> aplicacion) {
    auto programa = ruta_desde_texto(ruta_juego(dir));
    // Existe si el sistema da su estado (a través de enlaces, también más allá de MAX_PATH).
    if (!estado_archivo(programa)) {
        return std::unexpected(std::string(ejecutable_juego) + " was not found in " + dir);
    }

    Arranque arranque = iniciar_programa(programa, ruta_desde_texto(dir));
    registrar_arranque_juego(ruta_juego(dir), arranque);
    switch (arranque.tipo) {
        case TipoArranque::iniciado:
            programar_salida(std::move(aplicacion));
            return {};
        case TipoArranque::sin_memoria:
            return std::unexpected("Not enough memory to start the game.");
        case TipoArranque::no_encontrado:
            return std::unexpected(std::string(ejecutable_juego) + " was not found.");
        case TipoArranque::acceso_denegado:
            return std::unexpected(
                "Administrator permission was denied. The game needs it to start.");
        case TipoArranque::otro:
            break;
    }
    return std::unexpected("The game could not be started (code " +
                           std::to_string(arranque.codigo) + ").");
}

std::expected<void, std::string> votar(Aplicacion& aplicacion, const std::string& url_voto) {
    auto abierto = aplicacion.abrir_url(url_voto);
    if (!abierto) return std::unexpected("Could not open the browser: " + abierto.error());
    return {};
}

}  // namespace tavoki
