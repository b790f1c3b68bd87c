// Las llamadas de la página: mensajes con respuesta del canal "tavoki". La respuesta es
// siempre un sobre {ok: valor} o {error: texto}, y se da en el hilo principal.
#include <nlohmann/json.hpp>

#include "plataforma/cadena_json.hpp"
#include "plataforma/gtk/escritorio.hpp"

namespace tavoki {

namespace {

using nlohmann::json;

// La respuesta pendiente de una llamada. Se crea, responde y destruye en el hilo principal.
struct Pendiente {
    WebKitScriptMessageReply* respuesta;
    JSCContext* contexto;

    ~Pendiente() {
        webkit_script_message_reply_unref(respuesta);
        g_object_unref(contexto);
    }

    void responder(const Respuesta& resultado) {
        std::string sobre = resultado ? "{\"ok\":" + *resultado + "}"
                                      : "{\"error\":" + cadena_json(resultado.error()) + "}";
        JSCValue* valor = jsc_value_new_from_json(contexto, sobre.c_str());
        if (!valor || jsc_value_is_undefined(valor)) {
            // Un resultado que no es JSON es un fallo del comando, no un cuelgue de la página.
            g_clear_object(&valor);
            valor = jsc_value_new_from_json(
                contexto, ("{\"error\":" + cadena_json("Invalid JSON answer") + "}").c_str());
        }
        webkit_script_message_reply_return_value(respuesta, valor);
        g_object_unref(valor);
    }
};

// Lo que el responder lleva a otros hilos: la respuesta pendiente sólo se toca en el
// hilo principal, y sólo la primera respuesta cuenta.
struct Responder {
    Pendiente* pendiente;
    std::atomic<bool> respondido{false};

    ~Responder() {
        // Sin respuesta: se suelta en el hilo principal y la llamada queda sin contestar.
        g_idle_add_full(
            G_PRIORITY_DEFAULT, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, pendiente,
            [](gpointer datos) { delete static_cast<Pendiente*>(datos); });
    }
};

struct EntregaRespuesta {
    std::shared_ptr<Responder> responder;
    Respuesta resultado;
};

std::function<void(Respuesta)> crear_responder(WebKitScriptMessageReply* respuesta,
                                               JSCContext* contexto) {
    auto estado = std::make_shared<Responder>();
    estado->pendiente = new Pendiente{webkit_script_message_reply_ref(respuesta),
                                      JSC_CONTEXT(g_object_ref(contexto))};
    return [estado](Respuesta resultado) {
        if (estado->respondido.exchange(true)) return;
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer datos) -> gboolean {
                auto* entrega = static_cast<EntregaRespuesta*>(datos);
                entrega->responder->pendiente->responder(entrega->resultado);
                return G_SOURCE_REMOVE;
            },
            new EntregaRespuesta{estado, std::move(resultado)},
            [](gpointer datos) { delete static_cast<EntregaRespuesta*>(datos); });
    };
}

// Por JSON y no como texto C: un NUL dentro del nombre es parte del nombre, no su final.
std::string propiedad_texto(JSCValue* objeto, const char* nombre) {
    JSCValue* valor = jsc_value_object_get_property(objeto, nombre);
    std::string texto;
    if (valor && jsc_value_is_string(valor)) {
        char* crudo = jsc_value_to_json(valor, 0);
        if (crudo) {
            auto leido = json::parse(crudo, nullptr, false);
            if (leido.is_string()) texto = leido.get<std::string>();
        }
        g_free(crudo);
    }
    g_clear_object(&valor);
    return texto;
}

std::string propiedad_json(JSCValue* objeto, const char* nombre) {
    JSCValue* valor = jsc_value_object_get_property(objeto, nombre);
    std::string texto = "{}";
    if (valor && !jsc_value_is_undefined(valor)) {
        char* crudo = jsc_value_to_json(valor, 0);
        if (crudo) texto = crudo;
        g_free(crudo);
    }
    g_clear_object(&valor);
    return texto;
}

gboolean al_recibir(WebKitUserContentManager*, JSCValue* mensaje,
                    WebKitScriptMessageReply* respuesta, gpointer datos) {
    auto* escritorio = static_cast<Escritorio*>(datos);
    auto responder = crear_responder(respuesta, jsc_value_get_context(mensaje));
    std::string comando =
        jsc_value_is_object(mensaje) ? propiedad_texto(mensaje, "comando") : std::string();

    // Sólo la página propia llama comandos, aunque otra llegara a cargarse en la vista.
    const char* uri = escritorio->vista ? webkit_web_view_get_uri(escritorio->vista) : nullptr;
    if (!es_pagina_propia(uri)) {
        responder(std::unexpected("Command " + comando + " is not allowed on this page"));
        return TRUE;
    }
    Llamada llamada{comando, propiedad_json(mensaje, "argumentos"), responder,
                    escritorio->aplicacion};
    escritorio->manejador(std::move(llamada));
    return TRUE;
}

}  // namespace

void instalar_puente(Escritorio& escritorio) {
    std::string guion(gtk::puente_js);
    WebKitUserScript* script =
        webkit_user_script_new(guion.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(escritorio.contenidos, script);
    webkit_user_script_unref(script);

    webkit_user_content_manager_register_script_message_handler_with_reply(escritorio.contenidos,
                                                                           canal_puente, nullptr);
    std::string senal = std::string("script-message-with-reply-received::") + canal_puente;
    g_signal_connect(escritorio.contenidos, senal.c_str(), G_CALLBACK(al_recibir), &escritorio);
}

}  // namespace tavoki
