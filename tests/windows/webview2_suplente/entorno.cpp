// El entorno (crea el controlador y las respuestas de recursos) y el controlador (límites,
// visibilidad, foco, cierre y la vista). Huecos de docs/webview2.md.
#include "suplente.hpp"

namespace suplente {

namespace {

// Holds the HRESULT that the scenario chose until the shell asks for a controller. S_OK lets the
// creation succeed.
struct Entorno : Objeto {
    HRESULT fallo_controlador = S_OK;
};

struct Controlador : Objeto {};

// The cast prints the bit pattern of a negative HRESULT: E_FAIL comes out as 0x80004005, ten
// characters that fit in the buffer with their terminator.
std::string texto_hresult(HRESULT resultado) {
    char texto[16];
    std::snprintf(texto, sizeof(texto), "0x%08lX", static_cast<unsigned long>(resultado));
    return texto;
}

json rectangulo(const RECT& r) {
    return json::array({r.left, r.top, r.right, r.bottom});
}

// La ventana que el shell da como padre, vista como la vería otro programa.
json describir_ventana(HWND ventana) {
    wchar_t clase[64] = {};
    wchar_t titulo[128] = {};
    GetClassNameW(ventana, clase, 64);
    GetWindowTextW(ventana, titulo, 128);
    // Zeroed so that a call that fails leaves zeros. The client rectangle has its origin at 0,0,
    // while the outer one is in screen coordinates and the work area is that of the primary
    // monitor.
    RECT interior{}, exterior{}, trabajo{};
    GetClientRect(ventana, &interior);
    GetWindowRect(ventana, &exterior);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &trabajo, 0);
    return {{"clase", utf8(clase)},
            {"titulo", utf8(titulo)},
            {"interior", rectangulo(interior)},
            {"exterior", rectangulo(exterior)},
            {"trabajo", rectangulo(trabajo)},
            {"ppp", GetDpiForWindow(ventana)},
            {"estilo", static_cast<unsigned long>(GetWindowLongW(ventana, GWL_STYLE))},
            {"visible", IsWindowVisible(ventana) != 0}};
}

// --- ICoreWebView2Environment ---

// 3: CreateCoreWebView2Controller(HWND, handler). Responde después, en el hilo de la ventana.
HRESULT STDMETHODCALLTYPE crear_controlador_en(Entorno* yo, HWND padre, IUnknown* manejador) {
    // The call is recorded before its arguments are checked, so a refused one shows up too,
    // without "ventana" when the parent is null.
    json linea = {
        {"t", "llamada"}, {"i", nombre_de(entorno)}, {"m", "CreateCoreWebView2Controller"}};
    if (padre) linea["ventana"] = describir_ventana(padre);
    anotar(linea);
    if (!manejador || !IsWindow(padre)) {
        fallar("CreateCoreWebView2Controller without a window or a handler");
        return E_INVALIDARG;
    }
    // Static because the deferred task uses it after this call has returned.
    static Manejadores creado{
        "CreateCoreWebView2ControllerCompleted", guid("6c4819f3-c9b7-4260-8127-c9f5bde7f68c"), {}};
    // agregar insists on a token, though nothing here uses it. Its result can be ignored because
    // both pointers are known to be non-null.
    std::int64_t ficha = 0;
    agregar(creado, manejador, &ficha);
    // poner_limites later measures this window to record its client area beside the bounds.
    pagina().padre = padre;
    // Copied out so that the task does not depend on yo, which the shell may release before it
    // runs.
    HRESULT fallo = yo->fallo_controlador;
    // A scripted failure reaches the shell through the handler, not through the return value: with
    // "0x80004005" this method still returns S_OK, and the handler later gets that code and a null
    // controller.
    diferir([fallo] {
        Objeto* nuevo = SUCCEEDED(fallo) ? crear_controlador() : nullptr;
        anotar({{"t", "controlador_creado"}, {"hresult", texto_hresult(fallo)}});
        invocar(creado, reinterpret_cast<void*>(static_cast<std::intptr_t>(fallo)), nuevo);
        // Gives up the reference held here, so a handler that wants to keep the controller must
        // AddRef it during the call. The null of a failed creation is accepted.
        soltar(nuevo);
    });
    return S_OK;
}

// Owns one reference to contenido, which is null when the shell gave no body. Both texts are kept
// as UTF-8.
struct Respuesta : Objeto {
    IStream* contenido = nullptr;
    int codigo = 0;
    std::string frase;
    std::string cabeceras;
};

// La respuesta sólo se pasa de mano en mano: ningún hueco propio.
const Tabla& tabla_respuesta() {
    // The address of this single table also identifies the type: leer_respuesta compares it with
    // vtabla before it casts.
    static const Tabla tabla = tabla_base(respuesta);
    return tabla;
}

// 4: CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR, out).
HRESULT STDMETHODCALLTYPE crear_respuesta(Entorno*, IStream* contenido, int codigo, LPCWSTR frase,
                                          LPCWSTR cabeceras, Objeto** salida) {
    anotar({{"t", "llamada"},
            {"i", nombre_de(entorno)},
            {"m", "CreateWebResourceResponse"},
            {"codigo", codigo}});
    if (!salida) return E_POINTER;
    auto* nueva = crear<Respuesta>(respuesta, tabla_respuesta());
    // The response outlives this call, so it needs its own reference to the stream; al_destruir
    // gives it back.
    if (contenido) contenido->AddRef();
    nueva->contenido = contenido;
    nueva->codigo = codigo;
    nueva->frase = utf8(frase);
    nueva->cabeceras = utf8(cabeceras);
    // restar runs this when the count reaches zero. The stream goes first because the pointer to
    // it lives in the object being deleted.
    nueva->al_destruir = [nueva] {
        if (nueva->contenido) nueva->contenido->Release();
        delete nueva;
    };
    *salida = nueva;
    return S_OK;
}

// --- ICoreWebView2Controller ---

void anotar_controlador(const char* metodo, json valor = nullptr) {
    json linea = {{"t", "llamada"}, {"i", nombre_de(controlador)}, {"m", metodo}};
    // Only a null value leaves "v" out, so hiding the controller is still recorded as false.
    if (!valor.is_null()) linea["v"] = valor;
    anotar(linea);
}

HRESULT STDMETHODCALLTYPE poner_visible(Controlador*, BOOL visible) {  // 4
    pagina().visible = visible != FALSE;
    anotar_controlador("put_IsVisible", visible != FALSE);
    return S_OK;
}

// Nothing is resized or stored. Both rectangles go into one line so they can be compared: bounds
// that fill an 800 by 600 client area give [0,0,800,600] twice.
HRESULT STDMETHODCALLTYPE poner_limites(Controlador*, RECT limites) {  // 6
    RECT interior{};
    GetClientRect(pagina().padre, &interior);
    json v = {{"limites", rectangulo(limites)}, {"interior_padre", rectangulo(interior)}};
    anotar_controlador("put_Bounds", v);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE mover_foco(Controlador*, int razon) {  // 12
    anotar_controlador("MoveFocus", razon);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE padre_movido(Controlador*) {  // 23
    anotar_controlador("NotifyParentWindowPositionChanged");
    return S_OK;
}

// Only records the call: the object lives on until its references are released.
HRESULT STDMETHODCALLTYPE cerrar(Controlador*) {  // 24
    anotar_controlador("Close");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE dar_vista(Controlador*, Objeto** salida) {  // 25
    anotar_controlador("get_CoreWebView2");
    if (!salida) return E_POINTER;
    Objeto* vista_ = vista_actual();
    // The out parameter hands the caller a reference of its own, which it must release.
    ++vista_->referencias;
    *salida = vista_;
    return S_OK;
}

}  // namespace

// Slots 0 to 2 belong to IUnknown, so the interface's own methods start at 3. Each index must
// match the interface's real order; slots not replaced here keep the trap from tabla_base.
Objeto* crear_entorno(HRESULT fallo_controlador) {
    static const Tabla tabla = [] {
        Tabla t = tabla_base(entorno);
        t[3] = reinterpret_cast<void*>(&crear_controlador_en);
        t[4] = reinterpret_cast<void*>(&crear_respuesta);
        return t;
    }();
    auto* nuevo = crear<Entorno>(entorno, tabla);
    nuevo->fallo_controlador = fallo_controlador;
    return nuevo;
}

Objeto* crear_controlador() {
    static const Tabla tabla = [] {
        Tabla t = tabla_base(controlador);
        t[4] = reinterpret_cast<void*>(&poner_visible);
        t[6] = reinterpret_cast<void*>(&poner_limites);
        t[12] = reinterpret_cast<void*>(&mover_foco);
        t[23] = reinterpret_cast<void*>(&padre_movido);
        t[24] = reinterpret_cast<void*>(&cerrar);
        t[25] = reinterpret_cast<void*>(&dar_vista);
        return t;
    }();
    // The view is made before the controller is handed over, since the shell can ask for it
    // through slot 25 as soon as it has the controller.
    crear_vista();
    return crear<Controlador>(controlador, tabla);
}

// El contenido de una respuesta, leído por el flujo que dio el shell desde donde esté, como lo
// lee el runtime.
json leer_respuesta(Objeto* objeto) {
    // Sólo una respuesta de CreateWebResourceResponse: otro objeto no se puede leer.
    if (objeto->vtabla != &tabla_respuesta()) return {{"ajena", true}};
    // Valid only because the table check above has ruled out other types.
    auto* r = static_cast<Respuesta*>(objeto);
    std::string cuerpo;
    if (r->contenido) {
        char bloque[4096];
        ULONG leidos = 0;
        // Read may return fewer bytes than asked and still report success at the end, so a count
        // of zero is what ends the loop. The stream is not rewound, before or after.
        while (SUCCEEDED(r->contenido->Read(bloque, sizeof(bloque), &leidos)) && leidos > 0) {
            cuerpo.append(bloque, leidos);
        }
    }
    // Hexadecimal lets bytes that are not valid UTF-8 travel in a JSON string: 0x3C becomes "3c".
    std::string hex;
    static constexpr char cifras[] = "0123456789abcdef";
    // Unsigned, because a negative char would index outside cifras for bytes from 0x80 up.
    for (unsigned char c : cuerpo) {
        hex += cifras[c >> 4];
        hex += cifras[c & 15];
    }
    // "flujo" tells a missing stream from an empty one, as both give an empty "cuerpo".
    return {{"codigo", r->codigo},
            {"frase", r->frase},
            {"cabeceras", r->cabeceras},
            {"cuerpo", hex},
            {"flujo", r->contenido != nullptr}};
}

}  // namespace suplente
