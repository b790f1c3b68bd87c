#include "plataforma/cadena_json.hpp"
#include "plataforma/navegador.hpp"
#include "plataforma/windows/utf16.hpp"
#include "plataforma/windows/webview2/escritorio.hpp"

namespace tavoki {

void AplicacionWindows::en_hilo_ventana(std::function<void()> tarea) {
    std::lock_guard cierre(mutex_);
    if (!ventana_) return;
    tareas_.push_back(std::move(tarea));
    if (aviso_pendiente_) return;
    // Un solo aviso vacía la cola entera: el orden de llegada es el de petición.
    aviso_pendiente_ = PostMessageW(ventana_, mensaje_tareas, 0, 0) != 0;
}

void AplicacionWindows::ejecutar_tareas() {
    std::deque<std::function<void()>> lote;
    {
        std::lock_guard cierre(mutex_);
        lote.swap(tareas_);
        aviso_pendiente_ = false;
    }
    for (auto& tarea : lote) tarea();
}

void AplicacionWindows::asociar_ventana(HWND ventana) {
    std::lock_guard cierre(mutex_);
    ventana_ = ventana;
    if (ventana) return;
    vista_ = nullptr;
    tareas_.clear();
}

void AplicacionWindows::asociar_vista(webview2::ICoreWebView2* vista) {
    vista_ = vista;
}

webview2::ICoreWebView2* AplicacionWindows::vista_propia() const {
    if (!vista_) return nullptr;
    LPWSTR fuente = nullptr;
    if (FAILED(vista_->get_Source(&fuente))) return nullptr;
    return es_pagina_propia(tomar_texto(fuente)) ? vista_ : nullptr;
}

void AplicacionWindows::emitir(const std::string& evento, const std::string& carga_json) {
    // El mismo canal y la misma cola que las respuestas: el último progreso llega antes que el
    // resultado que lo sigue.
    std::wstring sobre =
        utf16_desde_utf8("{\"evento\":" + cadena_json(evento) + ",\"carga\":" + carga_json + "}");
    auto yo = shared_from_this();
    // Sólo a la página propia: un evento que encuentra otra página se descarta.
    en_hilo_ventana([yo, sobre = std::move(sobre)] {
        if (auto* vista = yo->vista_propia()) vista->PostWebMessageAsJson(sobre.c_str());
    });
}

bool AplicacionWindows::salir(int codigo) {
    if (!aceptando_.load()) return false;
    auto yo = shared_from_this();
    en_hilo_ventana([yo, codigo] { yo->terminar(codigo); });
    return true;
}

void AplicacionWindows::terminar(int codigo) {
    // La primera petición fija el código.
    if (!aceptando_.exchange(false)) return;
    codigo_.store(codigo);
    PostQuitMessage(codigo);
}

void AplicacionWindows::fallar(int codigo, std::function<void()> aviso) {
    if (!aceptando_.load()) return;
    aviso_ = std::move(aviso);
    terminar(codigo);
}

std::expected<void, std::string> AplicacionWindows::abrir_url(const std::string& url) {
    return abrir_en_navegador(url);
}

}  // namespace tavoki
