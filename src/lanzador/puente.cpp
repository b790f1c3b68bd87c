#include "lanzador/puente.hpp"

#include <exception>
#include <thread>
#include <utility>

#include "actualizador/actualizar.hpp"
#include "actualizador/comprobar.hpp"
#include "actualizador/errores_lectura.hpp"
#include "actualizador/escritor_registros.hpp"
#include "actualizador/lector_plan.hpp"
#include "lanzador/juego.hpp"

namespace tavoki {
namespace {

using nlohmann::json;

std::string argumento_invalido(const std::string& clave, const std::string& comando,
                               const std::string& descripcion) {
    return "invalid args `" + clave + "` for command `" + comando + "`: " + descripcion;
}

// Busca `clave` en los argumentos; el error ya es el texto completo para la página.
std::expected<const json*, std::string> argumento(const Llamada& llamada,
                                                  const std::string& clave) {
    if (llamada.argumentos.is_object()) {
        auto it = llamada.argumentos.find(clave);
        if (it != llamada.argumentos.end()) return &*it;
    }
    return std::unexpected(argumento_invalido(
        clave, llamada.comando, "command " + llamada.comando + " missing required key " + clave));
}

std::expected<std::string, std::string> texto(const Llamada& llamada, const std::string& clave) {
    auto valor = argumento(llamada, clave);
    if (!valor) return std::unexpected(valor.error());
    if (!(*valor)->is_string())
        return std::unexpected(
            argumento_invalido(clave, llamada.comando, tipo_invalido(**valor, "a string")));
    return (*valor)->get<std::string>();
}

std::expected<bool, std::string> booleano(const Llamada& llamada, const std::string& clave) {
    auto valor = argumento(llamada, clave);
    if (!valor) return std::unexpected(valor.error());
    if (!(*valor)->is_boolean())
        return std::unexpected(
            argumento_invalido(clave, llamada.comando, tipo_invalido(**valor, "a boolean")));
    return (*valor)->get<bool>();
}

std::expected<Plan, std::string> plan(const Llamada& llamada) {
    auto valor = argumento(llamada, "plan");
    if (!valor) return std::unexpected(valor.error());
    auto leido = leer_plan(**valor);
    if (!leido) return std::unexpected(argumento_invalido("plan", llamada.comando, leido.error()));
    return leido;
}

// Las tareas corren en un hilo propio; nada espera por ellas ni las cancela. Una excepción
// del cuerpo no debe dejar a la página esperando para siempre.
template <typename Cuerpo>
void en_segundo_plano(Llamada llamada, Cuerpo cuerpo) {
    std::thread([llamada = std::move(llamada), cuerpo = std::move(cuerpo)]() mutable {
        try {
            cuerpo(llamada);
        } catch (const std::exception& e) {
            llamada.responder(std::unexpected(std::string("background task failed: ") + e.what()));
        }
    }).detach();
}

void tarea_comprobar(Llamada& llamada, const Entorno& entorno) {
    auto dir = texto(llamada, "dir");
    if (!dir) return llamada.responder(std::unexpected(dir.error()));
    auto forzar = booleano(llamada, "forzar");
    if (!forzar) return llamada.responder(std::unexpected(forzar.error()));
    auto resultado = comprobar(*dir, *forzar, entorno.motor.http);
    if (!resultado) return llamada.responder(std::unexpected(resultado.error()));
    llamada.responder(escribir_plan(*resultado));
}

void tarea_actualizar(Llamada& llamada, const Entorno& entorno) {
    auto aplicacion = llamada.aplicacion;
    auto dir = texto(llamada, "dir");
    if (!dir) return llamada.responder(std::unexpected(dir.error()));
    auto leido = plan(llamada);
    if (!leido) return llamada.responder(std::unexpected(leido.error()));
    auto resultado = actualizar(*dir, *leido, entorno.motor, [&](const Progreso& progreso) {
        if (aplicacion) aplicacion->emitir(evento_progreso, escribir_progreso(progreso));
    });
    llamada.responder(escribir_resultado(resultado));
}

Respuesta nulo_o_error(const std::expected<void, std::string>& resultado) {
    if (!resultado) return std::unexpected(resultado.error());
    return "null";
}

}  // namespace

std::string comando_desconocido(const std::string& comando) {
    return "Command " + comando + " not found";
}

bool despachar(Llamada llamada, const Entorno& entorno) {
    const std::string& comando = llamada.comando;
    if (comando == "carpeta_cliente") {
        llamada.responder(json(carpeta_cliente()).dump());
        return true;
    }
    if (comando == "comprobar") {
        en_segundo_plano(std::move(llamada),
                         [entorno](Llamada& l) { tarea_comprobar(l, entorno); });
        return true;
    }
    if (comando == "actualizar") {
        en_segundo_plano(std::move(llamada),
                         [entorno](Llamada& l) { tarea_actualizar(l, entorno); });
        return true;
    }
    if (comando == "jugar") {
        auto dir = texto(llamada, "dir");
        if (!dir) {
            llamada.responder(std::unexpected(dir.error()));
            return true;
        }
        llamada.responder(nulo_o_error(jugar(*dir, llamada.aplicacion)));
        return true;
    }
    if (comando == "votar") {
        if (!llamada.aplicacion) {
            llamada.responder(
                std::unexpected(std::string("Could not open the browser: no application")));
            return true;
        }
        llamada.responder(nulo_o_error(votar(*llamada.aplicacion, entorno.url_voto)));
        return true;
    }
    return false;
}

}  // namespace tavoki
