#include "plataforma/windows/webview2/escritorio.hpp"

#include <objbase.h>

namespace tavoki {

Escritorio::~Escritorio() {
    if (controlador) controlador->Close();
    vista.soltar();
    controlador.soltar();
    entorno.soltar();
    if (ventana) {
        // Sin escritorio, el procedimiento ya no lo toca al destruirse.
        SetWindowLongPtrW(ventana, GWLP_USERDATA, 0);
        DestroyWindow(ventana);
    }
    if (aplicacion) aplicacion->asociar_ventana(nullptr);
}

std::expected<std::shared_ptr<Escritorio>, FalloArranque> construir_escritorio(
    ConfiguracionVentana configuracion, ManejadorComandos manejador) {
    // A la escala del sistema: la ventana mide sus píxeles lógicos y la vista no se estira.
    fijar_escala_del_sistema();
    // WebView2 pide un apartamento de un solo hilo en el hilo de la ventana.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) {
        return std::unexpected(
            FalloArranque{"COM could not be started: " + texto_hresult(com), ""});
    }

    auto escritorio = std::make_shared<Escritorio>();
    escritorio->configuracion = std::move(configuracion);
    escritorio->manejador = std::move(manejador);
    escritorio->aplicacion = std::make_shared<AplicacionWindows>();

    auto crear = cargar_cargador();
    if (!crear) return std::unexpected(FalloArranque{crear.error(), ""});
    escritorio->crear_entorno = *crear;

    // La ventana existe, oculta, antes que el entorno: si el entorno falla, no se llega a ver.
    auto ventana = crear_marco(escritorio->configuracion, escritorio.get());
    if (!ventana) return std::unexpected(FalloArranque{ventana.error(), ""});
    escritorio->ventana = *ventana;
    escritorio->aplicacion->asociar_ventana(*ventana);

    auto entorno = crear_entorno(*escritorio);
    if (!entorno) return std::unexpected(entorno.error());
    return escritorio;
}

std::shared_ptr<Aplicacion> aplicacion_de(Escritorio& escritorio) {
    return escritorio.aplicacion;
}

int ejecutar(Escritorio& escritorio) {
    auto& aplicacion = *escritorio.aplicacion;
    if (!escritorio.ventana) return aplicacion.codigo_salida();
    crear_vista(escritorio);
    MSG mensaje;
    while (aplicacion.aceptando() && GetMessageW(&mensaje, nullptr, 0, 0) > 0) {
        TranslateMessage(&mensaje);
        DispatchMessageW(&mensaje);
    }
    if (const auto& aviso = aplicacion.aviso()) {
        // El WM_QUIT que el bucle no llegó a leer cerraría la caja al momento.
        PeekMessageW(&mensaje, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        if (escritorio.ventana) ShowWindow(escritorio.ventana, SW_HIDE);
        aviso();
    }
    return aplicacion.codigo_salida();
}

}  // namespace tavoki
