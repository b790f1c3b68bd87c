#pragma once
// Las piezas del shell GTK + WebKitGTK; las pruebas de la ventana las usan directamente.
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "plataforma/ventana.hpp"

namespace tavoki {

// El esquema del contenido incrustado: la página es "tavoki://app/index.html".
inline constexpr const char* esquema_contenido = "tavoki";
inline constexpr const char* origen_contenido = "tavoki://app/";
inline constexpr const char* canal_puente = "tavoki";

namespace gtk {
extern const std::string_view puente_js;  // src/plataforma/puente.js, incrustado
}

// true si `uri` es una página del contenido propio: sólo ellas llaman comandos y sólo a
// ellas se navega.
bool es_pagina_propia(const char* uri);

class AplicacionGtk;

struct Escritorio {
    ConfiguracionVentana configuracion;
    ManejadorComandos manejador;
    std::shared_ptr<AplicacionGtk> aplicacion;
    GMainLoop* bucle = nullptr;
    WebKitWebContext* contexto = nullptr;
    WebKitUserContentManager* contenidos = nullptr;
    GtkWidget* ventana = nullptr;
    WebKitWebView* vista = nullptr;

    ~Escritorio();
};

// El asa de la aplicación: eventos, salida y URL. Sus métodos valen desde cualquier hilo.
class AplicacionGtk : public Aplicacion, public std::enable_shared_from_this<AplicacionGtk> {
  public:
    explicit AplicacionGtk(GMainLoop* bucle);
    ~AplicacionGtk() override;

    void emitir(const std::string& evento, const std::string& carga_json) override;
    bool salir(int codigo) override;
    std::expected<void, std::string> abrir_url(const std::string& url) override;

    // Sólo en el hilo principal.
    void asociar_vista(WebKitWebView* vista);
    void terminar(int codigo);  // sale del bucle y deja de aceptar peticiones
    int codigo_salida() const { return codigo_.load(); }
    bool aceptando() const { return aceptando_.load(); }

  private:
    static gboolean drenar_eventos(gpointer datos);
    void entregar_pendientes();

    GMainLoop* bucle_;
    WebKitWebView* vista_ = nullptr;
    std::atomic<bool> aceptando_{true};
    std::atomic<int> codigo_{0};
    std::mutex mutex_;
    std::deque<std::pair<std::string, std::string>> eventos_;
    bool drenado_pendiente_ = false;
};

// Registra el esquema del contenido en `contexto` con la política de `configuracion`.
void registrar_esquema(WebKitWebContext* contexto, const ConfiguracionVentana* configuracion);

// Inyecta el puente y atiende sus mensajes con el manejador del escritorio.
void instalar_puente(Escritorio& escritorio);

// Crea la ventana con su vista y carga la página; el error es la descripción del shell.
std::expected<void, std::string> abrir_ventana(Escritorio& escritorio);

}  // namespace tavoki
