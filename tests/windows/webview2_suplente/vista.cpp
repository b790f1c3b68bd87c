// La vista (ICoreWebView2), sus ajustes, los argumentos de sus eventos y la "página": lo que la
// página hace dispara los eventos del runtime y queda anotado con lo que el shell respondió.
#include "suplente.hpp"

namespace suplente {

namespace {

// Los manejadores que registra el shell, con el IID de cada uno (docs/webview2.md).
Manejadores al_navegar{"NavigationStarting", guid("9adbe429-f36d-432b-9ddc-f8881fbd76e3"), {}};
// Both navigation events use the same handler IID, so what tells them apart is the list a handler
// sits in. navegar picks this list when marco is true and al_navegar otherwise.
Manejadores al_navegar_marco{
    "FrameNavigationStarting", guid("9adbe429-f36d-432b-9ddc-f8881fbd76e3"), {}};
Manejadores al_fallar{"ProcessFailed", guid("79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1"), {}};
Manejadores al_mensaje{"WebMessageReceived", guid("57213f19-00e6-49fa-8e07-898ea01ecbd2"), {}};
Manejadores al_ventana_nueva{
    "NewWindowRequested", guid("d4c185fe-c81c-4989-97af-2d3fa7ab5651"), {}};
Manejadores al_recurso{"WebResourceRequested", guid("ab00b74c-15f1-4646-80e8-e76341d25d71"), {}};
Manejadores al_cerrar{"WindowCloseRequested", guid("5c19e9e0-092f-486b-affa-ca8231913039"), {}};

// Both pointers are null until crear_vista runs, which sets them together. They keep the reference
// each object is born with, and la_vista is the sender passed to every handler.
Objeto* la_vista = nullptr;
Objeto* los_ajustes = nullptr;

// The type "llamada" matters: it is what makes anotar check that the call came from the window
// thread. A null valor leaves "v" out of the line, while false is not null and is written as
// false.
void anotar_llamada(Interfaz interfaz, const char* metodo, json valor = nullptr) {
    json linea = {{"t", "llamada"}, {"i", nombre_de(interfaz)}, {"m", metodo}};
    if (!valor.is_null()) linea["v"] = valor;
    anotar(linea);
}

// The text is a new CoTaskMemAlloc block on each call and belongs to the caller, who must free it.
// If the allocation fails, *salida is left null and the result is E_OUTOFMEMORY.
HRESULT dar_texto(LPWSTR* salida, const std::wstring& texto) {
    if (!salida) return E_POINTER;
    *salida = copia_com(texto);
    return *salida ? S_OK : E_OUTOFMEMORY;
}

// --- Argumentos de los eventos ---

struct ArgsNavegacion : Objeto {
    std::wstring uri;
    bool cancelada = false;
};
HRESULT STDMETHODCALLTYPE navegacion_uri(ArgsNavegacion* yo, LPWSTR* uri) {  // 3
    return dar_texto(uri, yo->uri);
}
// The answer stays in the object and navegar reads it as soon as invocar returns, so the shell has
// to decide inside its handler. If several handlers write it, the last one wins.
HRESULT STDMETHODCALLTYPE navegacion_cancelar(ArgsNavegacion* yo, BOOL cancelar) {  // 8
    yo->cancelada = cancelar != FALSE;
    return S_OK;
}

struct ArgsMensaje : Objeto {
    std::wstring origen;
    std::wstring json_texto;
};
HRESULT STDMETHODCALLTYPE mensaje_origen(ArgsMensaje* yo, LPWSTR* origen) {  // 3
    return dar_texto(origen, yo->origen);
}
HRESULT STDMETHODCALLTYPE mensaje_json(ArgsMensaje* yo, LPWSTR* texto) {  // 4
    return dar_texto(texto, yo->json_texto);
}

struct Peticion : Objeto {
    std::wstring uri;
};
HRESULT STDMETHODCALLTYPE peticion_uri(Peticion* yo, LPWSTR* uri) {  // 3
    return dar_texto(uri, yo->uri);
}

// Owns one reference to each of its two objects. pedir_recurso installs the al_destruir that gives
// them back.
struct ArgsRecurso : Objeto {
    Peticion* peticion = nullptr;
    Objeto* respuesta = nullptr;
};
HRESULT STDMETHODCALLTYPE recurso_peticion(ArgsRecurso* yo, Objeto** salida) {  // 3
    if (!salida) return E_POINTER;
    // The pointer handed out carries its own reference, so the caller must release it. The one
    // held by args is untouched.
    ++yo->peticion->referencias;
    *salida = yo->peticion;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE recurso_responder(ArgsRecurso* yo, Objeto* respuesta) {  // 5
    // The new response is retained before the old one is released. If the shell sets the same
    // object twice and args holds its only reference, the count goes 1, 2, 1; the other order
    // would reach 0 and destroy it. A null simply clears the response.
    if (respuesta) ++respuesta->referencias;
    soltar(std::exchange(yo->respuesta, respuesta));
    return S_OK;
}

struct ArgsVentanaNueva : Objeto {
    std::wstring uri;
    bool atendida = false;
};
HRESULT STDMETHODCALLTYPE ventana_atendida(ArgsVentanaNueva* yo, BOOL atendida) {  // 6
    yo->atendida = atendida != FALSE;
    return S_OK;
}

struct ArgsProceso : Objeto {
    int tipo = 0;
};
HRESULT STDMETHODCALLTYPE proceso_tipo(ArgsProceso* yo, int* tipo) {  // 3
    if (!tipo) return E_POINTER;
    *tipo = yo->tipo;
    return S_OK;
}

template <typename T, Interfaz I>
T* crear_args(std::initializer_list<std::pair<int, void*>> metodos) {
    // There is one table per pair of T and I, filled by the first call; later calls ignore their
    // metodos, so a given pair must always be created with the same list. It is static because
    // each object keeps only a pointer to it.
    static const Tabla tabla = [metodos] {
        Tabla t = tabla_base(I);
        // Slots not listed keep the trap from tabla_base, so a call to one of them is recorded
        // with its number.
        for (auto [hueco, funcion] : metodos) t[hueco] = funcion;
        return t;
    }();
    return crear<T>(I, tabla);
}

// Lets functions with different signatures share one array of void*. The shell calls them as COM
// methods, so each needs STDMETHODCALLTYPE and must take the object as its first parameter.
template <typename F>
void* f(F funcion) {
    return reinterpret_cast<void*>(funcion);
}

// --- ICoreWebView2Settings (y Settings3, que extiende la misma tabla) ---

template <int H>
HRESULT STDMETHODCALLTYPE poner_ajuste(Objeto*, BOOL valor) {
    // Indexed by H - 10: slot 10 gives entry 0 and slot 18 gives entry 8. The null entries are
    // slots that crear_vista leaves as traps, so H must be one of the even numbers from 10 to 18.
    // The value is only recorded and changes nothing in the page.
    static constexpr const char* nombres[] = {"put_IsStatusBarEnabled",
                                              nullptr,
                                              "put_AreDevToolsEnabled",
                                              nullptr,
                                              "put_AreDefaultContextMenusEnabled",
                                              nullptr,
                                              "put_AreHostObjectsAllowed",
                                              nullptr,
                                              "put_IsZoomControlEnabled"};
    anotar_llamada(ajustes, nombres[H - 10], valor != FALSE);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE leer_aceleradores(Objeto*, BOOL* valor) {  // 23
    anotar_llamada(ajustes, "get_AreBrowserAcceleratorKeysEnabled");
    if (!valor) return E_POINTER;
    *valor = pagina().aceleradores;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE poner_aceleradores(Objeto*, BOOL valor) {  // 24
    anotar_llamada(ajustes, "put_AreBrowserAcceleratorKeysEnabled", valor != FALSE);
    // Unlike the other settings, this one is kept, because pulsar_tecla consults it to decide what
    // a key does.
    pagina().aceleradores = valor != FALSE;
    return S_OK;
}

// --- ICoreWebView2 ---

HRESULT STDMETHODCALLTYPE dar_ajustes(Objeto*, Objeto** salida) {  // 3
    anotar_llamada(vista, "get_Settings");
    if (!salida) return E_POINTER;
    // Every call returns the same settings object with one more reference for the caller to
    // release.
    ++los_ajustes->referencias;
    *salida = los_ajustes;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE dar_fuente(Objeto*, LPWSTR* uri) {  // 4
    return dar_texto(uri, pagina().fuente);
}
HRESULT STDMETHODCALLTYPE navegar_a(Objeto*, LPCWSTR uri) {  // 5
    if (!uri) return E_INVALIDARG;
    // Con la ventana a la vista o no: aparece con su vista, no antes.
    anotar({{"t", "llamada"},
            {"i", nombre_de(vista)},
            {"m", "Navigate"},
            {"v", utf8(uri)},
            {"ventana_visible", IsWindowVisible(pagina().padre) != 0}});
    // The text behind uri belongs to the caller and may be gone when the deferred task runs, so
    // the task captures its own copy. Navigate therefore returns before NavigationStarting is
    // raised.
    std::wstring destino = uri;
    diferir([destino] { navegar(destino, false, true); });
    return S_OK;
}
// A vtable slot holds a bare function pointer and cannot carry data, so the event list is a
// template argument and each event gets its own function.
template <Manejadores* M>
HRESULT STDMETHODCALLTYPE agregar_manejador(Objeto*, IUnknown* manejador, std::int64_t* ficha) {
    anotar_llamada(vista, (std::string("add_") + M->evento).c_str());
    return agregar(*M, manejador, ficha);
}
HRESULT STDMETHODCALLTYPE agregar_guion(Objeto*, LPCWSTR guion, IUnknown* manejador) {  // 27
    // Recorded before the null check, so a rejected call also shows up, with an empty text because
    // utf8 turns null into "".
    anotar_llamada(vista, "AddScriptToExecuteOnDocumentCreated",
                   {{"guion", utf8(guion)}, {"con_manejador", manejador != nullptr}});
    if (!guion) return E_INVALIDARG;
    pagina().guiones.emplace_back(guion);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE enviar_a_pagina(Objeto*, LPCWSTR texto) {  // 32
    std::string crudo = utf8(texto);
    // With false as the last argument, parse returns a discarded value on bad input and throws
    // nothing, so no exception crosses the COM call. Bad text is recorded twice, as a failure and
    // as raw "texto", and is not added to recibidos.
    json mensaje = json::parse(crudo, nullptr, false);
    json linea = {{"t", "a_la_pagina"}, {"documento", pagina().documento}};
    if (mensaje.is_discarded()) {
        linea["texto"] = crudo;
        fallar("PostWebMessageAsJson with text that is not JSON: " + crudo);
    } else {
        linea["json"] = mensaje;
        pagina().recibidos.push_back(mensaje);
    }
    anotar(linea);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE agregar_filtro(Objeto*, LPCWSTR uri, int contexto) {  // 57
    anotar_llamada(vista, "AddWebResourceRequestedFilter",
                   {{"uri", utf8(uri)}, {"contexto", contexto}});
    if (!uri) return E_INVALIDARG;
    // The context is stored beside the pattern, but pedir_recurso matches on the pattern alone.
    pagina().filtros.emplace_back(uri, contexto);
    return S_OK;
}

// Los filtros de WebView2: "*" vale por cualquier texto.
bool casa(const wchar_t* patron, const wchar_t* texto) {
    // When the pattern runs out the text must have run out too, so a filter has to cover the whole
    // address and not just its beginning.
    if (*patron == 0) return *texto == 0;
    // The asterisk either stands for nothing or swallows one character and stays. With "a*c" and
    // "abc", "c" is first tried against "bc" and fails; then the asterisk takes "b" and "c"
    // matches "c".
    if (*patron == L'*') return casa(patron + 1, texto) || (*texto && casa(patron, texto + 1));
    return *texto == *patron && casa(patron + 1, texto + 1);
}

void nuevo_documento(const std::wstring& uri) {
    Pagina& p = pagina();
    // The source and number change before the resource is requested, so a message the shell posts
    // while serving it is already tagged with the new document. On a reload uri refers to p.fuente
    // itself, and this is a harmless self-assignment.
    p.fuente = uri;
    ++p.documento;
    json guiones = json::array();
    for (const auto& guion : p.guiones) guiones.push_back(utf8(guion.c_str()));
    anotar(
        {{"t", "documento"}, {"uri", utf8(uri.c_str())}, {"n", p.documento}, {"guiones", guiones}});
    pedir_recurso(uri);
    // Comes last, once the document's own resource has been requested and recorded.
    documento_listo();
}

}  // namespace

Pagina& pagina() {
    static Pagina unica;
    return unica;
}

Objeto* vista_actual() {
    return la_vista;
}

Objeto* crear_vista() {
    static const Tabla tabla_ajustes = [] {
        Tabla t = tabla_base(ajustes);
        t[10] = f(&poner_ajuste<10>);
        t[12] = f(&poner_ajuste<12>);
        t[14] = f(&poner_ajuste<14>);
        t[16] = f(&poner_ajuste<16>);
        t[18] = f(&poner_ajuste<18>);
        t[23] = f(&leer_aceleradores);
        t[24] = f(&poner_aceleradores);
        return t;
    }();
    static const Tabla tabla = [] {
        Tabla t = tabla_base(vista);
        t[3] = f(&dar_ajustes);
        t[4] = f(&dar_fuente);
        t[5] = f(&navegar_a);
        t[7] = f(&agregar_manejador<&al_navegar>);
        t[17] = f(&agregar_manejador<&al_navegar_marco>);
        t[25] = f(&agregar_manejador<&al_fallar>);
        t[27] = f(&agregar_guion);
        // 29, ExecuteScript: sin implementar. El shell no ejecuta guiones en la página: sus
        // eventos y respuestas van por un solo canal, PostWebMessageAsJson.
        t[32] = f(&enviar_a_pagina);
        t[34] = f(&agregar_manejador<&al_mensaje>);
        t[44] = f(&agregar_manejador<&al_ventana_nueva>);
        t[55] = f(&agregar_manejador<&al_recurso>);
        t[57] = f(&agregar_filtro);
        t[59] = f(&agregar_manejador<&al_cerrar>);
        return t;
    }();
    // Later calls return the existing view. No reference is added for the caller in either case.
    if (!la_vista) {
        la_vista = crear<Objeto>(vista, tabla);
        los_ajustes = crear<Objeto>(ajustes, tabla_ajustes);
    }
    return la_vista;
}

void navegar(const std::wstring& uri, bool marco, bool desde_shell) {
    auto* args = crear_args<ArgsNavegacion, args_navegacion>(
        {{3, f(&navegacion_uri)}, {8, f(&navegacion_cancelar)}});
    args->uri = uri;
    invocar(marco ? al_navegar_marco : al_navegar, la_vista, args);
    // Copied out first, because soltar may destroy args.
    bool cancelada = args->cancelada;
    soltar(args);
    anotar({{"t", "navegacion"},
            {"uri", utf8(uri.c_str())},
            {"marco", marco},
            {"desde_shell", desde_shell},
            {"cancelada", cancelada}});
    // A cancelled navigation leaves the source, the document number and the page's resources as
    // they were.
    if (cancelada) return;
    if (marco) {
        // Los guiones de inicio de documento también corren en los marcos.
        anotar({{"t", "documento_marco"},
                {"uri", utf8(uri.c_str())},
                {"guiones", pagina().guiones.size()}});
        pedir_recurso(uri);
    } else {
        nuevo_documento(uri);
    }
}

void pedir_recurso(const std::wstring& uri) {
    json linea = {{"t", "recurso"}, {"uri", utf8(uri.c_str())}};
    bool filtrado = false;
    for (const auto& [patron, contexto] : pagina().filtros) {
        // One matching filter is enough. With no filters registered the result stays false and the
        // shell is not asked.
        filtrado = filtrado || casa(patron.c_str(), uri.c_str());
    }
    linea["filtrado"] = filtrado;
    if (!filtrado) {  // va a la red: el shell no la ve
        anotar(linea);
        return;
    }
    auto* peticion_ = crear_args<Peticion, peticion>({{3, f(&peticion_uri)}});
    peticion_->uri = uri;
    auto* args = crear_args<ArgsRecurso, args_recurso>(
        {{3, f(&recurso_peticion)}, {5, f(&recurso_responder)}});
    // The reference peticion_ was created with passes to args, which is why it is not released
    // separately here.
    args->peticion = peticion_;
    // Replaces the destroyer set by crear, which would only delete args and leak the request and
    // the response.
    args->al_destruir = [args] {
        soltar(args->peticion);
        soltar(args->respuesta);
        delete args;
    };
    invocar(al_recurso, la_vista, args);
    if (args->respuesta) {
        // Must be read before args is released, since args may hold the last reference to the
        // response.
        linea.update(leer_respuesta(args->respuesta));
    } else {
        linea["sin_respuesta"] = true;
    }
    soltar(args);
    anotar(linea);
}

void enviar_mensaje(const std::wstring& json_texto, const std::wstring& origen) {
    auto* args =
        crear_args<ArgsMensaje, args_mensaje>({{3, f(&mensaje_origen)}, {4, f(&mensaje_json)}});
    args->origen = origen;
    args->json_texto = json_texto;
    // Recorded before the handlers run, so the log shows the page's message ahead of whatever the
    // shell does in reply.
    anotar({{"t", "de_la_pagina"},
            {"texto", utf8(json_texto.c_str())},
            {"origen", utf8(origen.c_str())}});
    invocar(al_mensaje, la_vista, args);
    soltar(args);
}

void pedir_ventana_nueva(const std::wstring& uri) {
    // Only slot 6 is filled, so a shell that asks these arguments for anything else lands in a
    // trap.
    auto* args = crear_args<ArgsVentanaNueva, args_ventana_nueva>({{6, f(&ventana_atendida)}});
    args->uri = uri;
    invocar(al_ventana_nueva, la_vista, args);
    // Sin atender, el runtime abriría una ventana propia con la dirección.
    anotar({{"t", "ventana_nueva"}, {"uri", utf8(uri.c_str())}, {"atendida", args->atendida}});
    soltar(args);
}

void pulsar_tecla(const std::string& tecla) {
    // Con las teclas del navegador activas (lo normal), F5 y Ctrl+R recargan y Ctrl+P o Ctrl+F
    // abren una interfaz del navegador.
    bool recarga = tecla == "F5" || tecla == "Ctrl+R";
    // With the keys disabled every key gives "none". With them enabled, "F5" gives "reload" and
    // "Ctrl+P" gives "browser_ui", as does any other name.
    std::string efecto = !pagina().aceleradores ? "none" : recarga ? "reload" : "browser_ui";
    anotar({{"t", "tecla"}, {"tecla", tecla}, {"efecto", efecto}});
    // A reload goes through the whole navigation again, so the shell can cancel it; otherwise it
    // counts as a new document.
    if (efecto == "reload") navegar(pagina().fuente, false, false);
}

void pedir_cierre() {
    anotar({{"t", "cierre_pedido"}});
    // This event carries no data, so the handlers receive a null argument object.
    invocar(al_cerrar, la_vista, nullptr);
}

void fallar_proceso(int tipo) {
    auto* args = crear_args<ArgsProceso, args_proceso>({{3, f(&proceso_tipo)}});
    args->tipo = tipo;
    anotar({{"t", "proceso_fallido"}, {"tipo", tipo}});
    invocar(al_fallar, la_vista, args);
    soltar(args);
}

}  // namespace suplente
