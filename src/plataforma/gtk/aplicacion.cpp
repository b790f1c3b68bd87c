#include "plataforma/cadena_json.hpp"
#include "plataforma/gtk/escritorio.hpp"

namespace tavoki {

namespace {

// Lleva una copia del asa a una fuente del bucle principal; la fuente la libera.
using AsaEnBucle = std::shared_ptr<AplicacionGtk>;

void liberar_asa(gpointer datos) {
    delete static_cast<AsaEnBucle*>(datos);
}

struct PeticionSalida {
    std::shared_ptr<AplicacionGtk> aplicacion;
    int codigo;
};

}  // namespace

AplicacionGtk::AplicacionGtk(GMainLoop* bucle) : bucle_(g_main_loop_ref(bucle)) {}

AplicacionGtk::~AplicacionGtk() {
    g_main_loop_unref(bucle_);
}

void AplicacionGtk::asociar_vista(WebKitWebView* vista) {
    vista_ = vista;
}

void AplicacionGtk::emitir(const std::string& evento, const std::string& carga_json) {
    std::lock_guard cierre(mutex_);
    eventos_.emplace_back(evento, carga_json);
    if (drenado_pendiente_) return;
    drenado_pendiente_ = true;
    // Una sola fuente drena la cola entera: el orden de llegada es el de emisión.
    g_idle_add_full(G_PRIORITY_DEFAULT, &AplicacionGtk::drenar_eventos,
                    new AsaEnBucle(shared_from_this()), liberar_asa);
}

gboolean AplicacionGtk::drenar_eventos(gpointer datos) {
    (*static_cast<AsaEnBucle*>(datos))->entregar_pendientes();
    return G_SOURCE_REMOVE;
}

void AplicacionGtk::entregar_pendientes() {
    std::deque<std::pair<std::string, std::string>> lote;
    {
        std::lock_guard cierre(mutex_);
        lote.swap(eventos_);
        drenado_pendiente_ = false;
    }
    if (!vista_ || !es_pagina_propia(webkit_web_view_get_uri(vista_))) return;
    for (const auto& [evento, carga] : lote) {
        std::string guion = "window.__puente_recibir(" + cadena_json(evento) + ", " + carga + ");";
        webkit_web_view_evaluate_javascript(vista_, guion.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }
}

bool AplicacionGtk::salir(int codigo) {
    if (!aceptando_.load()) return false;
    // Siempre por una fuente del bucle principal: g_main_context_invoke correría la salida en
    // el hilo que llama si en ese momento nadie tuviera el contexto.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer datos) -> gboolean {
            auto* peticion = static_cast<PeticionSalida*>(datos);
            peticion->aplicacion->terminar(peticion->codigo);
            return G_SOURCE_REMOVE;
        },
        new PeticionSalida{shared_from_this(), codigo},
        [](gpointer datos) { delete static_cast<PeticionSalida*>(datos); });
    return true;
}

void AplicacionGtk::terminar(int codigo) {
    // La primera petición fija el código.
    if (!aceptando_.exchange(false)) return;
    codigo_.store(codigo);
    g_main_loop_quit(bucle_);
}

std::expected<void, std::string> AplicacionGtk::abrir_url(const std::string& url) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    std::string descripcion = error ? error->message : "unknown error";
    g_clear_error(&error);
    return std::unexpected(descripcion);
}

}  // namespace tavoki
