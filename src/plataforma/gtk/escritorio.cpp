/*
 * Hosts the page in a GTK window with a WebKitGTK view and runs the main loop around it.
 * construir_escritorio prepares GTK, the loop, the web context, the content scheme and the bridge;
 * ejecutar then opens the window and blocks until the loop ends. The signal handlers get a raw
 * pointer to the Escritorio, so it has to stay alive and at the same address while the window is
 * in use. A null ventana or vista means that the window is not open.
 */
#include "plataforma/gtk/escritorio.hpp"

#include "plataforma/registro_diagnostico.hpp"

#include <cstdlib>
#include <iostream>

namespace tavoki {

namespace {

// Sólo se navega dentro del contenido propio; ninguna ventana nueva.
gboolean al_decidir(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType tipo,
                    gpointer) {
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* navegacion = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* accion =
            webkit_navigation_policy_decision_get_navigation_action(navegacion);
        WebKitURIRequest* peticion = webkit_navigation_action_get_request(accion);
        if (es_pagina_propia(webkit_uri_request_get_uri(peticion))) return FALSE;
    }
    // Foreign addresses and requests for a new window end here. TRUE tells WebKit that the
    // decision is already taken.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// TRUE counts as handled, so WebKit does not show its context menu.
gboolean sin_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
}

// window.close() o el fin de una sesión de WebDriver: se cierra como con el botón.
void al_cerrar_vista(WebKitWebView*, gpointer datos) {
    auto* escritorio = static_cast<Escritorio*>(datos);
    // Destroying the window emits "destroy", and al_destruir_ventana does the rest, with exit code
    // 0.
    if (escritorio->ventana) gtk_widget_destroy(escritorio->ventana);
}

// GTK is already tearing the widgets down, so both pointers are cleared: the destructor will not
// destroy the window again, and the bridge sees that there is no view.
void al_destruir_ventana(GtkWidget*, gpointer datos) {
    auto* escritorio = static_cast<Escritorio*>(datos);
    escritorio->ventana = nullptr;
    escritorio->vista = nullptr;
    escritorio->aplicacion->asociar_vista(nullptr);
    escritorio->aplicacion->terminar(0);
}

void al_morir_pagina(WebKitWebView*, WebKitWebProcessTerminationReason razon, gpointer datos) {
    auto* escritorio = static_cast<Escritorio*>(datos);
    registrar_error(std::string("web view process ended: ") +
                    (razon == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated"));
    std::cerr << "the page's web process ended ("
              << (razon == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated") << ")\n";
    // Without its web process the page cannot go on, so the loop ends with code 1, unlike the 0 of
    // a normal close.
    escritorio->aplicacion->terminar(1);
}

#ifdef TAVOKI_AUTOMATION
// The WebDriver session drives the view that already exists instead of getting a new one.
WebKitWebView* vista_para_automatizacion(WebKitAutomationSession*, gpointer datos) {
    return static_cast<Escritorio*>(datos)->vista;
}

// "create-web-view" is a signal of the session, which does not exist until automation starts, so
// it is connected here.
void al_empezar_automatizacion(WebKitWebContext*, WebKitAutomationSession* sesion, gpointer datos) {
    g_signal_connect(sesion, "create-web-view", G_CALLBACK(vista_para_automatizacion), datos);
}
#endif

// The icon is optional: an empty or undecodable PNG leaves the window as it was and reports
// nothing.
void poner_icono(GtkWindow* ventana, std::string_view png) {
    if (png.empty()) return;
    // The stream neither copies nor frees the bytes; they only have to last until the pixbuf is
    // decoded, a few lines below.
    GInputStream* flujo =
        g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
    GdkPixbuf* icono = gdk_pixbuf_new_from_stream(flujo, nullptr, nullptr);
    g_object_unref(flujo);
    if (!icono) return;
    gtk_window_set_icon(ventana, icono);
    // The window keeps its own reference to the icon.
    g_object_unref(icono);
}

}  // namespace

Escritorio::~Escritorio() {
    if (ventana) {
        // Disconnected first, so that destroying the window does not run al_destruir_ventana on an
        // object that is itself being destroyed.
        g_signal_handlers_disconnect_by_data(ventana, this);
        gtk_widget_destroy(ventana);
    }
    // The application handle is shared and may outlive this object, so it must not keep a pointer
    // to the view.
    if (aplicacion) aplicacion->asociar_vista(nullptr);
    if (contenidos) {
        g_signal_handlers_disconnect_by_data(contenidos, this);
        g_object_unref(contenidos);
    }
    if (contexto) g_object_unref(contexto);
    if (bucle) g_main_loop_unref(bucle);
}

std::expected<std::shared_ptr<Escritorio>, FalloArranque> construir_escritorio(
    ConfiguracionVentana configuracion, ManejadorComandos manejador) {
    // El escritorio ve el producto (WM_CLASS, la entrada .desktop), no el nombre del ejecutable.
    // GLib admite un solo nombre por proceso.
    static const bool nombrado = [&] {
        // The static initializer runs once: a second Escritorio with another product keeps the
        // first name. It comes before gtk_init_check because GDK reads the program name as it
        // starts.
        g_set_prgname(configuracion.producto.c_str());
        g_set_application_name(configuracion.producto.c_str());
        return true;
    }();
    (void)nombrado;
    // Unlike gtk_init, this returns FALSE when there is no display instead of ending the process.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* pantalla = gdk_get_display_arg_name();
        return std::unexpected(
            FalloArranque{std::string("cannot open display: ") + (pantalla ? pantalla : ""), ""});
    }
    auto escritorio = std::make_shared<Escritorio>();
    // Moved into its final place before the scheme is registered: registrar_esquema keeps the
    // address of this member, and each request for content reads it.
    escritorio->configuracion = std::move(configuracion);
    escritorio->manejador = std::move(manejador);
    escritorio->bucle = g_main_loop_new(nullptr, FALSE);
    escritorio->aplicacion = std::make_shared<AplicacionGtk>(escritorio->bucle);

    // Efímero: la página no guarda nada en disco.
    escritorio->contexto = webkit_web_context_new_ephemeral();
    registrar_esquema(escritorio->contexto, &escritorio->configuracion);
#ifdef TAVOKI_AUTOMATION
    webkit_web_context_set_automation_allowed(escritorio->contexto, TRUE);
    g_signal_connect(escritorio->contexto, "automation-started",
                     G_CALLBACK(al_empezar_automatizacion), escritorio.get());
#endif
    escritorio->contenidos = webkit_user_content_manager_new();
    // The bridge needs contenidos to exist, and it has to be installed before the page loads,
    // since its script is injected at document start.
    instalar_puente(*escritorio);
    return escritorio;
}

std::shared_ptr<Aplicacion> aplicacion_de(Escritorio& escritorio) {
    return escritorio.aplicacion;
}

// Sin pantalla no hay caja que mostrar: el error estándar es el aviso.
void avisar_fallo_de_arranque(const FalloArranque&) {}

std::expected<void, std::string> abrir_ventana(Escritorio& escritorio) {
    const auto& configuracion = escritorio.configuracion;
#ifdef TAVOKI_AUTOMATION
    constexpr gboolean automatizada = TRUE;
#else
    constexpr gboolean automatizada = FALSE;
#endif
    // These properties can only be given at construction, which is why the view is not made with a
    // plain constructor and adjusted later.
    GtkWidget* vista = GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", escritorio.contexto, "user-content-manager",
        escritorio.contenidos, "is-controlled-by-automation", automatizada, nullptr));
    if (!vista) return std::unexpected("the web view could not be created");
    escritorio.vista = WEBKIT_WEB_VIEW(vista);

    WebKitSettings* ajustes = webkit_web_view_get_settings(escritorio.vista);
    webkit_settings_set_enable_developer_extras(ajustes, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(ajustes, FALSE);

    // All the view's handlers are connected before the load below, so the first navigation goes
    // through al_decidir too.
    g_signal_connect(vista, "decide-policy", G_CALLBACK(al_decidir), &escritorio);
    g_signal_connect(vista, "context-menu", G_CALLBACK(sin_menu), &escritorio);
    g_signal_connect(vista, "close", G_CALLBACK(al_cerrar_vista), &escritorio);
    g_signal_connect(vista, "web-process-terminated", G_CALLBACK(al_morir_pagina), &escritorio);

    GtkWidget* ventana = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    escritorio.ventana = ventana;
    GtkWindow* marco = GTK_WINDOW(ventana);
    gtk_window_set_title(marco, configuracion.titulo.c_str());
    gtk_window_set_decorated(marco, TRUE);
    gtk_window_set_position(marco, GTK_WIN_POS_CENTER);
    poner_icono(marco, configuracion.icono_png);
    // Sin cambio de tamaño, GTK ajusta la ventana a lo que pide su contenido: la vista pide
    // exactamente el tamaño interior.
    gtk_widget_set_size_request(vista, configuracion.ancho, configuracion.alto);
    gtk_window_set_default_size(marco, configuracion.ancho, configuracion.alto);
    gtk_window_set_resizable(marco, FALSE);
    // The container takes over the view's floating reference: destroying the window also releases
    // the view.
    gtk_container_add(GTK_CONTAINER(ventana), vista);
    g_signal_connect(ventana, "destroy", G_CALLBACK(al_destruir_ventana), &escritorio);

    // The view is handed over before loading, because the page can call commands as soon as its
    // script runs.
    escritorio.aplicacion->asociar_vista(escritorio.vista);
    std::string pagina = configuracion.pagina;
    if (pagina.starts_with('/')) pagina.erase(0, 1);
    // This only starts the load; the page arrives once the main loop is running.
    webkit_web_view_load_uri(escritorio.vista, (origen_contenido + pagina).c_str());
    gtk_widget_show_all(ventana);
    // The scale factor is a whole number: 2 is logged as "200%".
    registrar_info("window scale " + std::to_string(gtk_widget_get_scale_factor(ventana) * 100) +
                   "%");
    gtk_widget_grab_focus(vista);
    return {};
}

int ejecutar(Escritorio& escritorio) {
    auto abierta = abrir_ventana(escritorio);
    if (!abierta) {
        std::cerr << "the launcher window could not be created: " << abierta.error() << "\n";
        return 1;
    }
    // Quitting a loop that has not started has no effect on a later run. If terminar was called
    // while the window was opening, entering here would block with nothing left to end it.
    if (escritorio.aplicacion->aceptando()) g_main_loop_run(escritorio.bucle);
    return escritorio.aplicacion->codigo_salida();
}

}  // namespace tavoki
