/*
 * Describes to the compiler the binary layout of the WebView2 objects, so that a plain virtual
 * call lands on the right runtime method without the SDK headers. Two directions meet here: the
 * shell calls the environment, the controller, the view and the event data, while the runtime
 * calls the handler interfaces through Invoke. Creation runs as a chain: CrearEntorno delivers an
 * environment, that delivers a controller, and the controller gives the view where handlers are
 * registered. Declaration order is the contract: moving, adding or removing a virtual method
 * shifts those after it.
 */
#pragma once
// Las interfaces COM de WebView2 que usa el shell, declaradas aquí porque el SDK no se puede
// obtener: sólo los métodos que se llaman; los huecos de la vtable que no se usan llevan su
// número (hueco_NN: NN es el índice en la vtable, 0-2 son los de IUnknown). Los IID y el orden
// de los huecos son hechos del binario, contrastados en dos fuentes: docs/webview2.md.
#include <windows.h>

#include <objidl.h>

#include <cstdint>

namespace tavoki::webview2 {

// Fills one vtable slot by pasting the number into a name, so 08 and 09 are part of an identifier
// and not malformed octal numbers. The slot has no parameters, whatever the real method takes, so
// it is there to hold a place and not to be called.
#define TAVOKI_HUECO(n) virtual HRESULT STDMETHODCALLTYPE hueco_##n() = 0

// The runtime writes it through the last argument of the add_ methods, and it identifies a
// registration for later removal. The shell's callers receive it in a local and drop it, as no
// remove_ method is declared here.
struct Ficha {  // EventRegistrationToken
    std::int64_t valor;
};

// COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL
inline constexpr int contexto_todos_los_recursos = 0;
// COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC
inline constexpr int foco_programatico = 0;
// COREWEBVIEW2_PROCESS_FAILED_KIND: el proceso del navegador o el de la página terminó.
inline constexpr int proceso_navegador_terminado = 0;
inline constexpr int proceso_pagina_terminado = 1;

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;

// --- Interfaces del runtime, que el shell llama ---

struct ICoreWebView2WebResourceResponse : IUnknown {};

struct ICoreWebView2Settings : IUnknown {
    TAVOKI_HUECO(03);
    TAVOKI_HUECO(04);
    TAVOKI_HUECO(05);
    TAVOKI_HUECO(06);
    TAVOKI_HUECO(07);
    TAVOKI_HUECO(08);
    TAVOKI_HUECO(09);
    // Three methods of IUnknown plus seven placeholders, 03 to 09, put this one at index 10, which
    // is byte 80 of the vtable with 8-byte pointers.
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL valor) = 0;  // 10
    TAVOKI_HUECO(11);
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL valor) = 0;  // 12
    TAVOKI_HUECO(13);
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL valor) = 0;  // 14
    TAVOKI_HUECO(15);
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL valor) = 0;  // 16
    TAVOKI_HUECO(17);
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL valor) = 0;  // 18
    // Slots 19 and 20 are not called, but ICoreWebView2Settings3 continues this vtable at 21 and
    // needs the whole table up to there.
    TAVOKI_HUECO(19);
    TAVOKI_HUECO(20);
};

// Sobre ICoreWebView2Settings2 (21-22, el agente de usuario). Un runtime anterior a 1.0.864
// no la tiene: QueryInterface responde E_NOINTERFACE.
struct ICoreWebView2Settings3 : ICoreWebView2Settings {
    // Numbering must go on from the base. A name already used there, such as hueco_20, would
    // override the inherited slot instead of adding one, and the setter below would land at 23
    // instead of 24.
    TAVOKI_HUECO(21);
    TAVOKI_HUECO(22);
    TAVOKI_HUECO(23);
    virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL valor) = 0;  // 24
};
// ajustar passes it to QueryInterface and casts the result to ICoreWebView2Settings3, so the
// identifier and that struct's layout have to change together.
inline constexpr GUID iid_ajustes3 = {
    0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};

struct ICoreWebView2WebResourceRequest : IUnknown {
    // The string is allocated by the runtime and belongs to the caller, who frees it with
    // CoTaskMemFree; tomar_texto does so after copying it.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** peticion) = 0;
    TAVOKI_HUECO(04);
    // Slot 5. With no response set, the runtime carries on with the request as usual, out to the
    // network.
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* respuesta) = 0;
};

// Serves both the main frame and the child frame events. The navigation goes ahead unless
// put_Cancel(TRUE) is called before Invoke returns.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
    TAVOKI_HUECO(04);
    TAVOKI_HUECO(05);
    TAVOKI_HUECO(06);
    TAVOKI_HUECO(07);
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancelar) = 0;  // 8
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* origen) = 0;          // 3
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;  // 4
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    TAVOKI_HUECO(03);
    TAVOKI_HUECO(04);
    TAVOKI_HUECO(05);
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL atendido) = 0;  // 6
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* tipo) = 0;  // 3
};

// --- Manejadores: objetos propios que el runtime llama (IUnknown + Invoke en el hueco 3) ---

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT resultado, ICoreWebView2Environment* e) = 0;
};
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    // The runtime lends c for the length of the call. Keeping it longer needs a reference of one's
    // own, which is why preparar stores it with compartir.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT resultado, ICoreWebView2Controller* c) = 0;
};
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* vista,
                                             ICoreWebView2NavigationStartingEventArgs* datos) = 0;
};
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* vista,
                                             ICoreWebView2WebMessageReceivedEventArgs* datos) = 0;
};
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* vista,
                                             ICoreWebView2WebResourceRequestedEventArgs* datos) = 0;
};
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* vista,
                                             ICoreWebView2NewWindowRequestedEventArgs* datos) = 0;
};
struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* vista,
                                             ICoreWebView2ProcessFailedEventArgs* datos) = 0;
};
struct ICoreWebView2WindowCloseRequestedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* vista, IUnknown* datos) = 0;
};

// Los IID de los manejadores: el runtime puede pedirlos con QueryInterface.
inline constexpr GUID iid_entorno_creado = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// These identifiers share the type GUID, so their type does not show when one is paired with the
// wrong handler in crear_manejador.
inline constexpr GUID iid_controlador_creado = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr GUID iid_navegacion_iniciada = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr GUID iid_mensaje_recibido = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr GUID iid_recurso_pedido = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
inline constexpr GUID iid_ventana_nueva_pedida = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr GUID iid_proceso_fallido = {
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
inline constexpr GUID iid_cierre_pedido = {
    0x5c19e9e0, 0x092f, 0x486b, {0xaf, 0xfa, 0xca, 0x82, 0x31, 0x91, 0x30, 0x39}};

// --- El entorno, el controlador y la vista ---

struct ICoreWebView2Environment : IUnknown {
    // Returns before the controller exists: the HRESULT only tells whether creation started, and
    // the outcome arrives in the handler's Invoke. crear_vista handles a failure in either place.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND padre, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* manejador) = 0;  // 3
    // Takes the headers as one string with CRLF between them, as servir builds it, and hands the
    // new response to the caller with a reference to release.
    virtual HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* contenido, int codigo, LPCWSTR frase, LPCWSTR cabeceras,
                              ICoreWebView2WebResourceResponse** respuesta) = 0;  // 4
};

struct ICoreWebView2Controller : IUnknown {
    TAVOKI_HUECO(03);
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;  // 4
    TAVOKI_HUECO(05);
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT limites) = 0;  // 6
    TAVOKI_HUECO(07);
    TAVOKI_HUECO(08);
    TAVOKI_HUECO(09);
    TAVOKI_HUECO(10);
    TAVOKI_HUECO(11);
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(int razon) = 0;  // 12
    TAVOKI_HUECO(13);
    TAVOKI_HUECO(14);
    TAVOKI_HUECO(15);
    TAVOKI_HUECO(16);
    TAVOKI_HUECO(17);
    TAVOKI_HUECO(18);
    TAVOKI_HUECO(19);
    TAVOKI_HUECO(20);
    TAVOKI_HUECO(21);
    TAVOKI_HUECO(22);
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;      // 23
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                  // 24
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** vista) = 0;  // 25
};

struct ICoreWebView2 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** ajustes) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;                        // 4
    // preparar navigates only after the handlers, the content and the bridge are installed; an
    // earlier call could load a page they do not cover.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                          // 5
    TAVOKI_HUECO(06);
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* manejador, Ficha* ficha) = 0;  // 7
    TAVOKI_HUECO(08);
    TAVOKI_HUECO(09);
    TAVOKI_HUECO(10);
    TAVOKI_HUECO(11);
    TAVOKI_HUECO(12);
    TAVOKI_HUECO(13);
    TAVOKI_HUECO(14);
    TAVOKI_HUECO(15);
    TAVOKI_HUECO(16);
    // Separate event for child frames: add_NavigationStarting does not report them, so keeping
    // navigation to the own content needs both registrations.
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* manejador, Ficha* ficha) = 0;  // 17
    TAVOKI_HUECO(18);
    TAVOKI_HUECO(19);
    TAVOKI_HUECO(20);
    TAVOKI_HUECO(21);
    TAVOKI_HUECO(22);
    TAVOKI_HUECO(23);
    TAVOKI_HUECO(24);
    virtual HRESULT STDMETHODCALLTYPE
    add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* manejador, Ficha* ficha) = 0;  // 25
    TAVOKI_HUECO(26);
    // El manejador de fin puede ser nulo: el guion se registra igual, en orden.
    virtual HRESULT STDMETHODCALLTYPE
    AddScriptToExecuteOnDocumentCreated(LPCWSTR guion, IUnknown* manejador) = 0;  // 27
    TAVOKI_HUECO(28);
    TAVOKI_HUECO(29);
    TAVOKI_HUECO(30);
    TAVOKI_HUECO(31);
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;  // 32
    TAVOKI_HUECO(33);
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
        ICoreWebView2WebMessageReceivedEventHandler* manejador, Ficha* ficha) = 0;  // 34
    TAVOKI_HUECO(35);
    TAVOKI_HUECO(36);
    TAVOKI_HUECO(37);
    TAVOKI_HUECO(38);
    TAVOKI_HUECO(39);
    TAVOKI_HUECO(40);
    TAVOKI_HUECO(41);
    TAVOKI_HUECO(42);
    TAVOKI_HUECO(43);
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
        ICoreWebView2NewWindowRequestedEventHandler* manejador, Ficha* ficha) = 0;  // 44
    TAVOKI_HUECO(45);
    TAVOKI_HUECO(46);
    TAVOKI_HUECO(47);
    TAVOKI_HUECO(48);
    TAVOKI_HUECO(49);
    TAVOKI_HUECO(50);
    TAVOKI_HUECO(51);
    TAVOKI_HUECO(52);
    TAVOKI_HUECO(53);
    TAVOKI_HUECO(54);
    // A handler alone receives nothing: the event is raised just for URIs that match a filter
    // given to slot 57.
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* manejador, Ficha* ficha) = 0;  // 55
    TAVOKI_HUECO(56);
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                                    int contexto) = 0;  // 57
    TAVOKI_HUECO(58);
    // Highest slot in use. The runtime's table may continue, and leaving out its tail is harmless
    // because indices count from the start.
    virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(
        ICoreWebView2WindowCloseRequestedEventHandler* manejador, Ficha* ficha) = 0;  // 59
};

#undef TAVOKI_HUECO

// La función que exporta WebView2Loader.dll.
using CrearEntorno =
    HRESULT(STDAPICALLTYPE*)(LPCWSTR carpeta_navegador, LPCWSTR carpeta_datos, IUnknown* opciones,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* manejador);

}  // namespace tavoki::webview2
