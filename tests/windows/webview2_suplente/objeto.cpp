// Los objetos COM del suplente: QueryInterface sólo para los IID que implementa, cuentas de
// referencias vigiladas y una trampa numerada en cada hueco que no implementa.
#include <cstdio>
#include <utility>

#include "suplente.hpp"

namespace suplente {

namespace {

// Takes either case, so 'f' and 'F' both give 15. Other characters are not rejected and give a
// meaningless number.
constexpr int valor_hex(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c - 'A' + 10;
}

// Reads exactly cifras characters without looking for the terminator: "4bd2" with 4 gives 19410.
// More than 16 digits would overflow the result.
std::uint64_t leer_hex(const char* texto, int cifras) {
    std::uint64_t valor = 0;
    for (int i = 0; i < cifras; ++i) valor = valor * 16 + valor_hex(texto[i]);
    return valor;
}

// The reverse of guid: lower case, hyphens and no braces, 36 characters plus the terminator.
std::string texto_guid(const GUID& g) {
    char texto[40];
    std::snprintf(texto, sizeof(texto), "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return texto;
}

// Los IID de docs/webview2.md; los ajustes responden también como ICoreWebView2Settings3, que
// extiende la misma tabla.
const std::vector<GUID>& iids_de(Interfaz interfaz) {
    // Indexed by Interfaz, so the rows must keep the order of its values, as must the names in
    // nombre_de.
    static const std::array<std::vector<GUID>, cantidad_interfaces> iids{{
        {guid("b96d755e-0319-4e92-a296-23436f46a1fc")},
        {guid("4d00c0d1-9434-4eb6-8078-8697a560334f")},
        {guid("76eceacb-0462-4d94-ac83-423a6793775e")},
        {guid("e562e4f0-d7fa-43ac-8d71-c05150499f00"),
         guid("fdb5ab74-af33-4854-84f0-0a631deb5eba")},
        {guid("5b495469-e119-438a-9b18-7604f25f2e49")},
        {guid("0f99a40c-e962-4207-9e92-e3d542eff849")},
        {guid("453e667f-12c7-49d4-be6d-ddbe7956f57a")},
        {guid("97055cd4-512c-4264-8b5f-e3f446cea6a5")},
        {guid("aafcc94f-fa27-48fd-97df-830ef75aaec9")},
        {guid("34acb11c-fc37-4418-9132-f9c21d1eafb9")},
        {guid("8155a9a4-1474-4a86-8cae-151b0fa6b8ca")},
    }};
    return iids[interfaz];
}

// Refused requests are recorded as well. Each accepted IID yields the same pointer with one more
// reference, and a refusal clears the output, as COM requires.
HRESULT STDMETHODCALLTYPE consultar(Objeto* yo, REFIID pedido, void** salida) {
    if (!salida) return E_POINTER;
    bool conocido = IsEqualIID(pedido, IID_IUnknown);
    for (const GUID& iid : iids_de(yo->interfaz)) conocido = conocido || IsEqualIID(pedido, iid);
    anotar({{"t", "qi"},
            {"i", nombre_de(yo->interfaz)},
            {"iid", texto_guid(pedido)},
            {"ok", conocido}});
    if (!conocido) {
        *salida = nullptr;
        return E_NOINTERFACE;
    }
    ++yo->referencias;
    *salida = yo;
    return S_OK;
}

ULONG STDMETHODCALLTYPE sumar(Objeto* yo) {
    return static_cast<ULONG>(++yo->referencias);
}

ULONG STDMETHODCALLTYPE restar(Objeto* yo) {
    long quedan = --yo->referencias;
    // Returns 0 because a count of -1 cast to ULONG would read as 4294967295.
    if (quedan < 0) {
        fallar(std::string("Release below zero on ") + nombre_de(yo->interfaz));
        return 0;
    }
    // The callable is moved out before it runs, because it may delete yo and with it the member
    // being executed. It is called unchecked, so it must be set by then. After this only the local
    // count may be used.
    if (quedan == 0) std::exchange(yo->al_destruir, nullptr)();
    return static_cast<ULONG>(quedan);
}

// El shell llamó a un hueco que el suplente no implementa: o lo cuenta mal o llama a algo que
// docs/webview2.md no registra.
template <int I, int H>
HRESULT STDMETHODCALLTYPE trampa(void*) {
    // A table slot carries no data, so interface and slot number are template arguments and each
    // slot gets its own function. Calling slot 9 of the controller records "hueco" 9.
    anotar({{"t", "trampa"}, {"i", nombre_de(static_cast<Interfaz>(I))}, {"hueco", H}});
    return E_NOTIMPL;
}

// Expands to one trap per slot, the position in the table being the number it reports.
template <int I, std::size_t... H>
Tabla trampas(std::index_sequence<H...>) {
    return {reinterpret_cast<void*>(&trampa<I, static_cast<int>(H)>)...};
}

template <std::size_t... I>
std::array<Tabla, cantidad_interfaces> todas_las_trampas(std::index_sequence<I...>) {
    return {trampas<static_cast<int>(I)>(std::make_index_sequence<huecos>())...};
}

}  // namespace

// Expects the 36-character form without braces. The offsets 9, 14, 19 and 24 step over the
// hyphens, which are not checked.
GUID guid(const char* t) {
    GUID g{};
    g.Data1 = static_cast<unsigned long>(leer_hex(t, 8));
    g.Data2 = static_cast<unsigned short>(leer_hex(t + 9, 4));
    g.Data3 = static_cast<unsigned short>(leer_hex(t + 14, 4));
    g.Data4[0] = static_cast<unsigned char>(leer_hex(t + 19, 2));
    g.Data4[1] = static_cast<unsigned char>(leer_hex(t + 21, 2));
    // The last group fills Data4[2] to Data4[7]: i = 0 reads at 24 and i = 5 at 34, the final two
    // digits.
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<unsigned char>(leer_hex(t + 24 + 2 * i, 2));
    return g;
}

const char* nombre_de(Interfaz interfaz) {
    static constexpr std::array<const char*, cantidad_interfaces> nombres{
        "ICoreWebView2Environment",
        "ICoreWebView2Controller",
        "ICoreWebView2",
        "ICoreWebView2Settings",
        "ICoreWebView2NavigationStartingEventArgs",
        "ICoreWebView2WebMessageReceivedEventArgs",
        "ICoreWebView2WebResourceRequestedEventArgs",
        "ICoreWebView2WebResourceRequest",
        "ICoreWebView2WebResourceResponse",
        "ICoreWebView2NewWindowRequestedEventArgs",
        "ICoreWebView2ProcessFailedEventArgs"};
    return nombres[interfaz];
}

// Returns a copy, so callers can put their methods in it without altering the shared traps. The
// three IUnknown methods go in their fixed order.
Tabla tabla_base(Interfaz interfaz) {
    static const auto tablas = todas_las_trampas(std::make_index_sequence<cantidad_interfaces>());
    Tabla tabla = tablas[interfaz];
    tabla[0] = reinterpret_cast<void*>(&consultar);
    tabla[1] = reinterpret_cast<void*>(&sumar);
    tabla[2] = reinterpret_cast<void*>(&restar);
    return tabla;
}

// Goes through restar like the shell's own Release, so the last reference destroys the object here
// too.
void soltar(Objeto* objeto) {
    if (objeto) restar(objeto);
}

// A handler that does not answer its IID is reported but still added. The token is the new length
// of the list: 1 for the first handler, 2 for the second.
HRESULT agregar(Manejadores& manejadores, IUnknown* manejador, std::int64_t* ficha) {
    if (!manejador || !ficha) {
        fallar(std::string(manejadores.evento) + ": no handler or no token");
        return E_POINTER;
    }
    // Un runtime puede pedir al manejador su interfaz: debe responder a su IID.
    IUnknown* propio = nullptr;
    if (FAILED(manejador->QueryInterface(manejadores.iid, reinterpret_cast<void**>(&propio)))) {
        fallar(std::string("the ") + manejadores.evento + " handler does not answer its IID " +
               texto_guid(manejadores.iid));
    } else {
        // Returns only the reference that the query gave; the lasting one is taken below.
        propio->Release();
    }
    // Keeps the handler alive after the shell releases its own reference, since it may be invoked
    // much later.
    manejador->AddRef();
    manejadores.lista.push_back(manejador);
    *ficha = static_cast<std::int64_t>(manejadores.lista.size());
    return S_OK;
}

void invocar(const Manejadores& manejadores, void* primero, void* segundo) {
    using Invocar = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, void*, void*);
    // Walks a copy because a handler may register another one while it runs, which could
    // invalidate the iterators of the original list.
    for (IUnknown* manejador : std::vector<IUnknown*>(manejadores.lista)) {
        // The object starts with the pointer to its table, and Invoke is slot 3, right after
        // IUnknown. Both arguments must therefore fit in a pointer.
        auto funcion = reinterpret_cast<Invocar>((*reinterpret_cast<void***>(manejador))[3]);
        HRESULT resultado = funcion(manejador, primero, segundo);
        // A failure does not stop the remaining handlers. The code is written as a decimal number
        // here: E_FAIL appears as 2147500037.
        if (FAILED(resultado)) {
            anotar({{"t", "manejador_fallido"},
                    {"evento", manejadores.evento},
                    {"hresult", static_cast<unsigned long>(resultado)}});
        }
    }
}

}  // namespace suplente
