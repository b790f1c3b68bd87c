#pragma once
// Un runtime de WebView2 de prueba que el shell real maneja bajo wine. Sus vtables son arreglos
// de punteros indexados por los números de hueco de docs/webview2.md, no las declaraciones del
// shell: un hueco mal contado en el shell cae en una trampa que lo anota con su número.
#include <windows.h>

#include <objidl.h>

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace suplente {

using nlohmann::json;

// --- El registro: una línea JSON por cosa que hace el shell o la página ---

void abrir_registro(const std::wstring& ruta);
void anotar(json linea);
// Un fallo del shell visto por el suplente: la prueba falla.
void fallar(const std::string& texto);

std::string utf8(const wchar_t* texto);
std::wstring utf16(const std::string& texto);
// Una copia con CoTaskMemAlloc, como entrega WebView2 sus textos.
LPWSTR copia_com(const std::wstring& texto);

// --- Objetos COM con vtables de huecos numerados ---

enum Interfaz : int {
    entorno,
    controlador,
    vista,
    ajustes,
    args_navegacion,
    args_mensaje,
    args_recurso,
    peticion,
    respuesta,
    args_ventana_nueva,
    args_proceso,
    cantidad_interfaces
};
const char* nombre_de(Interfaz interfaz);

// Más huecos que los de cualquier interfaz usada: los de más también son trampas.
inline constexpr std::size_t huecos = 72;
using Tabla = std::array<void*, huecos>;

// El puntero a la vtable va primero: un Objeto* es el puntero COM que ve el shell.
struct Objeto {
    const Tabla* vtabla;
    Interfaz interfaz;
    std::atomic<long> referencias{1};
    std::function<void()> al_destruir;
};

// Una tabla con QueryInterface, AddRef y Release en 0-2 y trampas en todo lo demás.
Tabla tabla_base(Interfaz interfaz);
// Un objeto nuevo con una referencia, del tipo derivado T.
template <typename T>
T* crear(Interfaz interfaz, const Tabla& tabla) {
    T* objeto = new T();
    objeto->vtabla = &tabla;
    objeto->interfaz = interfaz;
    objeto->al_destruir = [objeto] { delete objeto; };
    return objeto;
}
void soltar(Objeto* objeto);

// Los manejadores del shell: se guardan con una referencia y se llaman por el hueco 3.
struct Manejadores {
    const char* evento;
    GUID iid;
    std::vector<IUnknown*> lista;
};
// add_*: comprueba que el manejador responde a su IID, lo guarda y da una ficha.
HRESULT agregar(Manejadores& manejadores, IUnknown* manejador, std::int64_t* ficha);
void invocar(const Manejadores& manejadores, void* primero, void* segundo);

GUID guid(const char* texto);

// --- El entorno, el controlador y la vista ---

// El estado de la única vista del proceso y de su "página".
struct Pagina {
    HWND padre = nullptr;
    std::wstring fuente;
    int documento = 0;
    std::vector<std::wstring> guiones;                  // AddScriptToExecuteOnDocumentCreated
    std::vector<std::pair<std::wstring, int>> filtros;  // AddWebResourceRequestedFilter
    std::vector<json> recibidos;                        // PostWebMessageAsJson
    bool aceleradores = true;                           // teclas del navegador (Settings3)
    bool visible = false;
};
Pagina& pagina();

// Lo que queda pendiente corre después, en el hilo de la ventana, como los avisos de WebView2.
void diferir(std::function<void()> tarea);

Objeto* crear_entorno(HRESULT fallo_controlador);
Objeto* crear_controlador();
Objeto* crear_vista();  // la vista y sus ajustes
Objeto* vista_actual();
// Lo que el shell puso en una respuesta: código, frase, cabeceras y el cuerpo (hex).
json leer_respuesta(Objeto* objeto);

// Lo que hace la página (guion): cada uno dispara los eventos del runtime y anota qué hizo el
// shell.
void navegar(const std::wstring& uri, bool marco, bool desde_shell);
void pedir_recurso(const std::wstring& uri);
void enviar_mensaje(const std::wstring& json_texto, const std::wstring& origen);
void pedir_ventana_nueva(const std::wstring& uri);
void pulsar_tecla(const std::string& tecla);
void pedir_cierre();
void fallar_proceso(int tipo);

// --- El guion ---
void cargar_guion(const std::wstring& ruta);
HRESULT fallo_controlador_del_guion();
// Empieza a correr los pasos (en el hilo de la ventana) y a cerrar las cajas de mensaje.
void arrancar_guion();
void documento_listo();

}  // namespace suplente
