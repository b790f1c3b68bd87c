/*
 * Answers the commands that the page sends to the launcher. despachar picks the branch by name:
 * quick commands are answered on the calling thread, while checking and updating move to a
 * detached thread with their own copy of the settings. Arguments arrive as JSON and are decoded
 * key by key, so an error names both the key and the command. Replies travel through the responder
 * inside the Llamada, which is wrapped for logging before the first branch, and an unknown name
 * returns false with no reply sent.
 */
#include "lanzador/puente.hpp"

#include <exception>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "actualizador/actualizar.hpp"
#include "actualizador/comprobar.hpp"
#include "actualizador/errores_lectura.hpp"
#include "actualizador/escritor_registros.hpp"
#include "actualizador/lector_plan.hpp"
#include "lanzador/archivos_propios.hpp"
#include "lanzador/juego.hpp"
#include "lanzador/registro_puente.hpp"
#include "lanzador/reinicio.hpp"

namespace tavoki {
namespace {

using nlohmann::json;

// El objeto de argumentos leído, o la descripción del lector de por qué no se pudo leer.
using Argumentos = std::expected<json, std::string>;

// A parse failure is returned as a value and only surfaces when a key is requested, so that the
// message can name that key.
Argumentos leer_argumentos(const Llamada& llamada) {
    try {
        return json::parse(llamada.argumentos_json);
    } catch (const json::parse_error& e) {
        // Sin el prefijo "[json.exception.parse_error.101] ": la página muestra sólo el fallo.
        std::string_view descripcion = e.what();
        if (auto fin = descripcion.find("] ");
            descripcion.starts_with('[') && fin != descripcion.npos)
            descripcion.remove_prefix(fin + 2);
        return std::unexpected(std::string(descripcion));
    }
}

// For key dir and command jugar the text starts with "invalid args `dir` for command `jugar`: ".
std::string argumento_invalido(const std::string& clave, const std::string& comando,
                               const std::string& descripcion) {
    return "invalid args `" + clave + "` for command `" + comando + "`: " + descripcion;
}

// Un comando y sus argumentos, para decodificarlos clave a clave.
struct Decodificador {
    // A reference into the Llamada, which must therefore outlive the decoder and not be moved
    // while it is in use.
    const std::string& comando;
    Argumentos argumentos;

    // Busca `clave`; el error ya es el texto completo para la página.
    std::expected<const json*, std::string> buscar(const std::string& clave) const {
        if (!argumentos)
            return std::unexpected(argumento_invalido(clave, comando, argumentos.error()));
        // Valid JSON that is not an object, such as an array, ends in the same missing key error
        // as an object without the key.
        if (argumentos->is_object()) {
            auto it = argumentos->find(clave);
            // Points inside argumentos, so it is valid only as long as this decoder.
            if (it != argumentos->end()) return &*it;
        }
        return std::unexpected(argumento_invalido(
            clave, comando, "command " + comando + " missing required key " + clave));
    }

    std::expected<std::string, std::string> texto(const std::string& clave) const {
        auto valor = buscar(clave);
        if (!valor) return std::unexpected(valor.error());
        // Types are checked strictly: the number 5 is an error here, not the text "5".
        if (!(*valor)->is_string())
            return std::unexpected(
                argumento_invalido(clave, comando, tipo_invalido(**valor, "a string")));
        return (*valor)->get<std::string>();
    }

    std::expected<bool, std::string> booleano(const std::string& clave) const {
        auto valor = buscar(clave);
        if (!valor) return std::unexpected(valor.error());
        if (!(*valor)->is_boolean())
            return std::unexpected(
                argumento_invalido(clave, comando, tipo_invalido(**valor, "a boolean")));
        return (*valor)->get<bool>();
    }

    std::expected<Plan, std::string> plan() const {
        auto valor = buscar("plan");
        if (!valor) return std::unexpected(valor.error());
        auto leido = leer_plan(**valor);
        if (!leido) return std::unexpected(argumento_invalido("plan", comando, leido.error()));
        return leido;
    }
};

Decodificador decodificador(const Llamada& llamada) {
    return {llamada.comando, leer_argumentos(llamada)};
}

// Las tareas corren en un hilo propio; nada espera por ellas ni las cancela. Si el hilo no
// arranca o el cuerpo se rompe, `al_romperse` da la respuesta: la página nunca queda esperando.
template <typename Cuerpo, typename AlRomperse>
void en_segundo_plano(Llamada llamada, Cuerpo cuerpo, AlRomperse al_romperse) {
    // Copied first because the lambda takes the Llamada with it, and the outer catch still needs a
    // way to answer if the thread cannot start.
    auto responder = llamada.responder;
    try {
        std::thread([llamada = std::move(llamada), cuerpo, al_romperse]() mutable {
            // An exception that left the thread function would end the whole process, so it is
            // turned into a reply here.
            try {
                cuerpo(llamada);
            } catch (const std::exception& e) {
                llamada.responder(al_romperse(e.what()));
            }
        }).detach();
    } catch (const std::exception& e) {
        responder(al_romperse(e.what()));
    }
}

void tarea_comprobar(Llamada& llamada, const AjustesLanzador& ajustes) {
    auto argumentos = decodificador(llamada);
    auto dir = argumentos.texto("dir");
    if (!dir) return llamada.responder(std::unexpected(dir.error()));
    auto forzar = argumentos.booleano("forzar");
    if (!forzar) return llamada.responder(std::unexpected(forzar.error()));
    auto tipo = *forzar ? TipoComprobacion::forzada : TipoComprobacion::normal;
    // El lanzador que arrancó a éste puede no haber acabado al arrancar: su apartado, aún en
    // uso entonces, se borra aquí.
    limpiar_apartados_propios(ajustes.motor.http);
    auto resultado =
        comprobar(*dir, tipo, ajustes.motor.http, nombre_sin_mirar(ajustes.motor.http));
    if (!resultado) return llamada.responder(std::unexpected(resultado.error()));
    llamada.responder(escribir_plan(*resultado));
}

// A broken check rejects the call, whereas a broken update still resolves it, with a result whose
// ok is false.
Respuesta comprobacion_rota(const std::string& causa) {
    return std::unexpected("background task failed: " + causa);
}

void tarea_actualizar(Llamada& llamada, const AjustesLanzador& ajustes) {
    auto aplicacion = llamada.aplicacion;
    auto argumentos = decodificador(llamada);
    auto dir = argumentos.texto("dir");
    if (!dir) return llamada.responder(std::unexpected(dir.error()));
    auto leido = argumentos.plan();
    if (!leido) return llamada.responder(std::unexpected(leido.error()));
    // A copy of the settings for this run. Without a publisher key no files in use are added to
    // it.
    auto motor = con_archivos_en_uso(ajustes.motor);
    auto resultado = actualizar(*dir, *leido, motor, [&](const Progreso& progreso) {
        // Without an application the progress is dropped and the update carries on.
        if (aplicacion) aplicacion->emitir(evento_progreso, escribir_progreso(progreso));
    });
    // The reply goes out before the possible restart, so the page has its result first. The
    // restart is considered only after a successful update that had files in use to replace.
    llamada.responder(escribir_resultado(resultado));
    if (resultado.ok && !motor.descarga.en_uso.empty()) reiniciar_si_sustituido(*dir, aplicacion);
}

// Una actualización sólo falla la llamada por sus argumentos: lo demás va en su Resultado.
Respuesta actualizacion_rota(const std::string& causa) {
    return escribir_resultado(
        {.ok = false, .mensaje = "The update stopped: " + causa, .fallidos = {}});
}

Respuesta nulo_o_error(const std::expected<void, std::string>& resultado) {
    if (!resultado) return std::unexpected(resultado.error());
    // JSON text for a success that carries no value.
    return "null";
}

}  // namespace

std::string comando_desconocido(const std::string& comando) {
    return "Command " + comando + " not found";
}

bool despachar(Llamada llamada, const AjustesLanzador& ajustes) {
    // Refers to the name inside llamada, so it must not be read once llamada has been moved; the
    // branches that move it return straight away.
    const std::string& comando = llamada.comando;
    llamada.responder = responder_con_registro(comando, std::move(llamada.responder));
    if (comando == "carpeta_cliente") {
        llamada.responder(json(carpeta_cliente()).dump());
        return true;
    }
    if (comando == "comprobar") {
        // The settings are captured by value because the detached thread can outlive the caller's
        // reference.
        en_segundo_plano(
            std::move(llamada), [ajustes](Llamada& l) { tarea_comprobar(l, ajustes); },
            comprobacion_rota);
        return true;
    }
    if (comando == "actualizar") {
        en_segundo_plano(
            std::move(llamada), [ajustes](Llamada& l) { tarea_actualizar(l, ajustes); },
            actualizacion_rota);
        return true;
    }
    if (comando == "jugar") {
        // The temporary decoder is gone after this line, but dir holds its own copy of the text.
        auto dir = decodificador(llamada).texto("dir");
        if (!dir) {
            llamada.responder(std::unexpected(dir.error()));
            return true;
        }
        llamada.responder(nulo_o_error(jugar(*dir, llamada.aplicacion)));
        return true;
    }
    if (comando == "votar") {
        // votar takes a reference, so a missing application has to be answered before the pointer
        // is dereferenced.
        if (!llamada.aplicacion) {
            llamada.responder(
                std::unexpected(std::string("Could not open the browser: no application")));
            return true;
        }
        llamada.responder(nulo_o_error(votar(*llamada.aplicacion, ajustes.url_voto)));
        return true;
    }
    // Nothing has been answered at this point, and the responder was moved into this copy of the
    // call. The caller must have kept its own responder to reject the command.
    return false;
}

}  // namespace tavoki
