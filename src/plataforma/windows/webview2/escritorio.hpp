#pragma once
// Las piezas del shell de Windows (Win32 + WebView2); las pruebas de Windows usan la ventana
// directamente.
#include <windows.h>

#include <atomic>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "plataforma/ventana.hpp"
#include "plataforma/windows/webview2/com.hpp"
#include "plataforma/windows/webview2/interfaces.hpp"
#include "plataforma/windows/webview2/pagina_runtime.hpp"

namespace tavoki {

// El origen virtual del contenido: la página es "https://tavoki.app/index.html". Las
// peticiones a él no salen a la red: las responde el shell.
inline constexpr std::string_view origen_contenido = "https://tavoki.app/";
inline constexpr const wchar_t* filtro_contenido = L"https://tavoki.app/*";
inline constexpr const wchar_t* clase_ventana = L"TavoKI";

// El aviso que lleva a la ventana el trabajo pedido desde otros hilos.
inline constexpr UINT mensaje_tareas = WM_APP + 1;

namespace win {
extern const std::string_view puente_js;  // src/plataforma/puente.js, incrustado
}

// true si `uri` es una página del contenido propio: sólo ellas llaman comandos y sólo a
// ellas se navega.
bool es_pagina_propia(std::string_view uri);

// Un LPWSTR que entrega WebView2 (memoria de CoTaskMemAlloc) como UTF-8; lo libera.
std::string tomar_texto(LPWSTR texto);

class AplicacionWindows;

struct Escritorio {
    ConfiguracionVentana configuracion;
    ManejadorComandos manejador;
    std::shared_ptr<AplicacionWindows> aplicacion;
    webview2::CrearEntorno crear_entorno = nullptr;
    HWND ventana = nullptr;
    Com<webview2::ICoreWebView2Environment> entorno;
    Com<webview2::ICoreWebView2Controller> controlador;
    Com<webview2::ICoreWebView2> vista;

    ~Escritorio();
};

// El asa de la aplicación. Todo lo que toca la vista pasa por una cola que la ventana vacía
// en su hilo, en orden: respuestas, eventos y la salida.
class AplicacionWindows : public Aplicacion,
                          public std::enable_shared_from_this<AplicacionWindows> {
  public:
    void emitir(const std::string& evento, const std::string& carga_json) override;
    bool salir(int codigo) override;
    std::expected<void, std::string> abrir_url(const std::string& url) override;

    // Desde cualquier hilo; se descarta si la ventana ya no existe.
    void en_hilo_ventana(std::function<void()> tarea);

    // Sólo en el hilo de la ventana.
    void asociar_ventana(HWND ventana);  // nullptr: la ventana ya no existe
    void asociar_vista(webview2::ICoreWebView2* vista);
    void ejecutar_tareas();
    void terminar(int codigo);  // sale del bucle y deja de aceptar peticiones
    // Termina por un fallo que el jugador no vería de otro modo (la vista no se creó, su
    // proceso terminó): ejecutar llama a `aviso` al salir del bucle. Nada si ya estaba
    // terminando.
    void fallar(int codigo, std::function<void()> aviso);
    const std::function<void()>& aviso() const { return aviso_; }
    // Cambia con cada documento propio que empieza: una respuesta a una llamada del
    // documento anterior no debe llegar al nuevo, cuyos ids vuelven a empezar.
    int documento() const { return documento_; }
    void nuevo_documento() { ++documento_; }
    // La página propia, si la vista la muestra; si no, nullptr.
    webview2::ICoreWebView2* vista_propia() const;
    int codigo_salida() const { return codigo_.load(); }
    bool aceptando() const { return aceptando_.load(); }

  private:
    std::mutex mutex_;
    HWND ventana_ = nullptr;  // con mutex_: la leen otros hilos para avisar
    std::deque<std::function<void()>> tareas_;
    bool aviso_pendiente_ = false;
    webview2::ICoreWebView2* vista_ = nullptr;
    int documento_ = 0;
    std::atomic<bool> aceptando_{true};
    std::atomic<int> codigo_{0};
    std::function<void()> aviso_;  // sólo en el hilo de la ventana
};

// La escala del sistema (escala.cpp), con las funciones de Windows 10 buscadas en marcha:
// el proceso se declara consciente de ella, los puntos por pulgada del sistema, y el marco
// que rodea un interior dado con ese estilo.
void fijar_escala_del_sistema();
UINT ppp_del_sistema();
void ajustar_a_marco(RECT& rectangulo, DWORD estilo, UINT ppp);

// La ventana Win32: clase "TavoKI", el título y el tamaño interior de la configuración en
// píxeles lógicos a la escala del sistema, sin borde redimensionable, centrada en el área de
// trabajo, con el icono de los recursos. Se crea oculta. `escritorio` puede ser
// nulo (pruebas): entonces cerrarla sólo termina el bucle.
std::expected<HWND, std::string> crear_marco(const ConfiguracionVentana& configuracion,
                                             Escritorio* escritorio);

// Carga WebView2Loader.dll de la carpeta del ejecutable.
std::expected<webview2::CrearEntorno, std::string> cargar_cargador();

// Crea el entorno de WebView2 y espera su respuesta atendiendo mensajes. Sin runtime, el
// fallo ofrece su página de descarga.
std::expected<void, FalloArranque> crear_entorno(Escritorio& escritorio);

// Crea el controlador y la vista en la ventana; el resto ocurre en el bucle de mensajes. Si
// no se crean, la aplicación termina con error_de_arranque y el aviso.
void crear_vista(Escritorio& escritorio);

// Sirve el contenido incrustado bajo el origen virtual.
HRESULT instalar_contenido(Escritorio& escritorio);

// Inyecta el puente y atiende sus mensajes con el manejador del escritorio.
HRESULT instalar_puente(Escritorio& escritorio);

// La caja de una vista que terminó mientras el lanzador estaba en marcha (aviso.cpp).
void avisar_fin_inesperado(const std::string& descripcion);

// Un HRESULT como texto: "<descripción del sistema> (HRESULT 0x80070002)".
std::string texto_hresult(HRESULT resultado);
// Sólo el código: "HRESULT 0x80070002".
std::string codigo_hresult(HRESULT resultado);

}  // namespace tavoki
