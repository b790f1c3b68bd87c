// El controlador y la vista de WebView2 dentro de la ventana: ajustes, navegación sólo al
// contenido propio, ninguna ventana nueva, el cierre desde la página y la muerte de su
// proceso.
#include <iostream>

#include "plataforma/registro_diagnostico.hpp"
#include "plataforma/windows/utf16.hpp"
#include "plataforma/windows/webview2/escritorio.hpp"

namespace tavoki {

namespace {

using namespace webview2;

// Sin vista el jugador sólo vería una ventana vacía: el aviso del arranque fallido y su estado.
void informar_fallo(Escritorio& escritorio, HRESULT resultado) {
    std::string descripcion =
        "the launcher window could not be created: " + texto_hresult(resultado);
    registrar_error(descripcion);
    std::cerr << descripcion << std::endl;
    escritorio.aplicacion->fallar(error_de_arranque, [descripcion] {
        avisar_fallo_de_arranque({descripcion, ""});
    });
}

// Sólo se navega dentro del contenido propio, en el marco principal y en los subordinados.
HRESULT al_navegar(Escritorio& escritorio, ICoreWebView2NavigationStartingEventArgs* datos,
                   bool principal) {
    LPWSTR uri = nullptr;
    bool propia = SUCCEEDED(datos->get_Uri(&uri)) && es_pagina_propia(tomar_texto(uri));
    if (!propia) return datos->put_Cancel(TRUE);
    if (principal) escritorio.aplicacion->nuevo_documento();
    return S_OK;
}

HRESULT registrar_eventos(Escritorio& escritorio) {
    ICoreWebView2* vista = escritorio.vista.get();
    Ficha ficha{};
    HRESULT resultado = S_OK;
    Escritorio* e = &escritorio;

    Com<ICoreWebView2NavigationStartingEventHandler> navegacion;
    crear_manejador(navegacion, iid_navegacion_iniciada,
                    [e](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* datos) {
                        return al_navegar(*e, datos, true);
                    });
    if (FAILED(resultado = vista->add_NavigationStarting(navegacion.get(), &ficha))) {
        return resultado;
    }
    Com<ICoreWebView2NavigationStartingEventHandler> navegacion_marco;
    crear_manejador(navegacion_marco, iid_navegacion_iniciada,
                    [e](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* datos) {
                        return al_navegar(*e, datos, false);
                    });
    if (FAILED(resultado = vista->add_FrameNavigationStarting(navegacion_marco.get(), &ficha))) {
        return resultado;
    }

    // Atendida y sin ventana nueva: no se abre nada.
    Com<ICoreWebView2NewWindowRequestedEventHandler> ventana_nueva;
    crear_manejador(ventana_nueva, iid_ventana_nueva_pedida,
                    [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* datos) {
                        return datos->put_Handled(TRUE);
                    });
    if (FAILED(resultado = vista->add_NewWindowRequested(ventana_nueva.get(), &ficha))) {
        return resultado;
    }

    // window.close(): se cierra como con el botón.
    Com<ICoreWebView2WindowCloseRequestedEventHandler> cierre;
    crear_manejador(cierre, iid_cierre_pedido, [e](ICoreWebView2*, IUnknown*) {
        if (e->ventana) DestroyWindow(e->ventana);
        return S_OK;
    });
    if (FAILED(resultado = vista->add_WindowCloseRequested(cierre.get(), &ficha))) {
        return resultado;
    }

    Com<ICoreWebView2ProcessFailedEventHandler> fallo;
    crear_manejador(
        fallo, iid_proceso_fallido,
        [e](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* datos) {
            int tipo = -1;
            datos->get_ProcessFailedKind(&tipo);
            registrar_error("web view process failed: kind " + std::to_string(tipo));
            if (tipo == proceso_pagina_terminado || tipo == proceso_navegador_terminado) {
                std::string descripcion =
                    "the page's web process ended (kind " + std::to_string(tipo) + ")";
                std::cerr << descripcion << std::endl;
                e->aplicacion->fallar(1, [descripcion] { avisar_fin_inesperado(descripcion); });
            }
            return S_OK;
        });
    return vista->add_ProcessFailed(fallo.get(), &ficha);
}

HRESULT ajustar(ICoreWebView2* vista) {
    Com<ICoreWebView2Settings> ajustes;
    HRESULT resultado = vista->get_Settings(ajustes.salida());
    if (FAILED(resultado)) return resultado;
    ajustes->put_AreDevToolsEnabled(FALSE);
    ajustes->put_AreDefaultContextMenusEnabled(FALSE);
    ajustes->put_AreHostObjectsAllowed(FALSE);
    ajustes->put_IsStatusBarEnabled(FALSE);
    // La página está hecha para 880 × 560 exactos.
    ajustes->put_IsZoomControlEnabled(FALSE);
    // Sin las teclas del navegador: F5 o Ctrl+R recargarían la página a mitad de una
    // actualización, y Ctrl+P o Ctrl+F abrirían ventanas de navegador. Un runtime sin
    // Settings3 sigue adelante con ellas.
    Com<ICoreWebView2Settings3> ajustes3;
    if (SUCCEEDED(
            ajustes->QueryInterface(iid_ajustes3, reinterpret_cast<void**>(ajustes3.salida())))) {
        ajustes3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    }
    return S_OK;
}

HRESULT preparar(Escritorio& escritorio, ICoreWebView2Controller* controlador) {
    escritorio.controlador.compartir(controlador);
    HRESULT resultado = controlador->get_CoreWebView2(escritorio.vista.salida());
    if (FAILED(resultado)) return resultado;
    ICoreWebView2* vista = escritorio.vista.get();
    if (FAILED(resultado = ajustar(vista))) return resultado;
    if (FAILED(resultado = registrar_eventos(escritorio))) return resultado;
    if (FAILED(resultado = instalar_contenido(escritorio))) return resultado;
    if (FAILED(resultado = instalar_puente(escritorio))) return resultado;

    RECT interior;
    GetClientRect(escritorio.ventana, &interior);
    controlador->put_Bounds(interior);
    controlador->put_IsVisible(TRUE);
    escritorio.aplicacion->asociar_vista(vista);
    // La ventana aparece con su vista: si la vista no llega a crearse, no se ve ninguna.
    ShowWindow(escritorio.ventana, SW_SHOWNORMAL);
    UpdateWindow(escritorio.ventana);
    SetForegroundWindow(escritorio.ventana);

    std::string pagina = escritorio.configuracion.pagina;
    if (pagina.starts_with('/')) pagina.erase(0, 1);
    std::wstring direccion = utf16_desde_utf8(std::string(origen_contenido) + pagina);
    if (FAILED(resultado = vista->Navigate(direccion.c_str()))) return resultado;
    controlador->MoveFocus(foco_programatico);
    return S_OK;
}

}  // namespace

bool es_pagina_propia(std::string_view uri) {
    return uri.starts_with(origen_contenido);
}

std::string tomar_texto(LPWSTR texto) {
    if (!texto) return {};
    std::string resultado = utf8_desde_utf16(texto);
    CoTaskMemFree(texto);
    return resultado;
}

void crear_vista(Escritorio& escritorio) {
    Escritorio* e = &escritorio;
    Com<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> manejador;
    crear_manejador(manejador, iid_controlador_creado,
                    [e](HRESULT resultado, ICoreWebView2Controller* controlador) {
                        if (!e->ventana) return S_OK;  // la ventana se cerró antes
                        if (SUCCEEDED(resultado) && controlador) {
                            resultado = preparar(*e, controlador);
                        } else if (SUCCEEDED(resultado)) {
                            resultado = E_POINTER;
                        }
                        if (FAILED(resultado)) informar_fallo(*e, resultado);
                        return S_OK;
                    });
    HRESULT resultado =
        escritorio.entorno->CreateCoreWebView2Controller(escritorio.ventana, manejador.get());
    if (FAILED(resultado)) informar_fallo(escritorio, resultado);
}

}  // namespace tavoki
