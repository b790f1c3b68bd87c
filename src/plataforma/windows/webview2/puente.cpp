// Las llamadas de la página: chrome.webview.postMessage({id, comando, argumentos}) y la
// respuesta {id, ok} o {id, error} con PostWebMessageAsJson, siempre en el hilo de la ventana.
#include <nlohmann/json.hpp>

#include "plataforma/cadena_json.hpp"
#include "plataforma/windows/utf16.hpp"
#include "plataforma/windows/webview2/escritorio.hpp"

namespace tavoki {

namespace {

using namespace webview2;
using nlohmann::json;

std::string sobre_de(const std::string& id, const Respuesta& resultado) {
    if (!resultado) return "{\"id\":" + id + ",\"error\":" + cadena_json(resultado.error()) + "}";
    // Un resultado que no es JSON es un fallo del comando, no un cuelgue de la página.
    if (!json::accept(*resultado)) {
        return "{\"id\":" + id + ",\"error\":" + cadena_json("Invalid JSON answer") + "}";
    }
    return "{\"id\":" + id + ",\"ok\":" + *resultado + "}";
}

// Sólo la primera respuesta cuenta, y sólo llega al documento que hizo la llamada.
std::function<void(Respuesta)> crear_responder(std::shared_ptr<AplicacionWindows> aplicacion,
                                               std::string id) {
    auto respondido = std::make_shared<std::atomic<bool>>(false);
    int documento = aplicacion->documento();
    return [aplicacion, id = std::move(id), respondido, documento](Respuesta resultado) {
        if (respondido->exchange(true)) return;
        std::wstring sobre = utf16_desde_utf8(sobre_de(id, resultado));
        aplicacion->en_hilo_ventana([aplicacion, sobre = std::move(sobre), documento] {
            ICoreWebView2* vista = aplicacion->vista_propia();
            if (vista && aplicacion->documento() == documento) {
                vista->PostWebMessageAsJson(sobre.c_str());
            }
        });
    };
}

HRESULT al_recibir(Escritorio& escritorio, ICoreWebView2WebMessageReceivedEventArgs* datos) {
    LPWSTR crudo = nullptr;
    if (FAILED(datos->get_WebMessageAsJson(&crudo))) return S_OK;
    json mensaje = json::parse(tomar_texto(crudo), nullptr, false);
    // Sin id no hay a quién responder: no es un mensaje del puente.
    if (!mensaje.is_object() || !mensaje.contains("id")) return S_OK;
    std::string id = mensaje["id"].dump();
    auto responder = crear_responder(escritorio.aplicacion, id);
    // Leído como JSON: un NUL dentro del nombre es parte del nombre.
    std::string comando;
    if (mensaje.contains("comando") && mensaje["comando"].is_string()) {
        comando = mensaje["comando"].get<std::string>();
    }

    // Sólo la página propia llama comandos, aunque otra llegara a cargarse en la vista.
    LPWSTR origen = nullptr;
    std::string fuente = SUCCEEDED(datos->get_Source(&origen)) ? tomar_texto(origen) : "";
    if (!es_pagina_propia(fuente)) {
        responder(std::unexpected("Command " + comando + " is not allowed on this page"));
        return S_OK;
    }
    std::string argumentos = "{}";
    if (mensaje.contains("argumentos")) {
        argumentos = mensaje["argumentos"].dump(-1, ' ', false, json::error_handler_t::replace);
    }
    escritorio.manejador(Llamada{comando, argumentos, responder, escritorio.aplicacion});
    return S_OK;
}

}  // namespace

HRESULT instalar_puente(Escritorio& escritorio) {
    std::wstring guion = utf16_desde_utf8(win::puente_js);
    HRESULT resultado =
        escritorio.vista->AddScriptToExecuteOnDocumentCreated(guion.c_str(), nullptr);
    if (FAILED(resultado)) return resultado;
    Escritorio* e = &escritorio;
    Com<ICoreWebView2WebMessageReceivedEventHandler> manejador;
    crear_manejador(manejador, iid_mensaje_recibido,
                    [e](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* datos) {
                        return al_recibir(*e, datos);
                    });
    Ficha ficha{};
    return escritorio.vista->add_WebMessageReceived(manejador.get(), &ficha);
}

}  // namespace tavoki
