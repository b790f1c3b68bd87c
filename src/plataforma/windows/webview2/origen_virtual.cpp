// El contenido incrustado servido bajo "https://tavoki.app/" desde WebResourceRequested, con
// la misma política y cabeceras que el shell GTK.
#include <windows.h>

#include <shlwapi.h>

#include "plataforma/contenido.hpp"
#include "plataforma/windows/utf16.hpp"
#include "plataforma/windows/webview2/escritorio.hpp"

namespace tavoki {

namespace {

using namespace webview2;

// "https://tavoki.app/main.js?v=1#x" → "/main.js": sin consulta ni fragmento, sin normalizar.
std::string_view ruta_de(std::string_view uri) {
    std::string_view resto = uri.substr(origen_contenido.size() - 1);
    // The first mark is at index 8, which leaves "/main.js". With neither mark, find_first_of
    // gives npos and the whole text stays.
    return resto.substr(0, resto.find_first_of("?#"));
}

// Each failure returns before put_Response, so the request is left with no response of ours.
HRESULT servir(Escritorio& escritorio, ICoreWebView2WebResourceRequestedEventArgs* datos) {
    Com<ICoreWebView2WebResourceRequest> peticion;
    HRESULT resultado = datos->get_Request(peticion.salida());
    if (FAILED(resultado)) return resultado;
    LPWSTR crudo = nullptr;
    if (FAILED(resultado = peticion->get_Uri(&crudo))) return resultado;
    // Copies the text and frees the runtime's string. The copy must outlive the view that ruta_de
    // returns into it.
    std::string uri = tomar_texto(crudo);

    // El filtro ya limita el origen; cualquier otra cosa que llegara sería un 404.
    RespuestaContenido respuesta = es_pagina_propia(uri)
                                       ? responder_contenido(escritorio.configuracion, ruta_de(uri))
                                       : responder_contenido({}, "");
    std::wstring cabeceras =
        utf16_desde_utf8("Content-Type: " + respuesta.tipo + "\r\nContent-Security-Policy: " +
                         escritorio.configuracion.politica + "\r\nX-Content-Type-Options: nosniff");
    // SHCreateMemStream copia los bytes: el flujo es de la respuesta.
    IStream* flujo = SHCreateMemStream(reinterpret_cast<const BYTE*>(respuesta.cuerpo.data()),
                                       static_cast<UINT>(respuesta.cuerpo.size()));
    if (!flujo) return E_OUTOFMEMORY;
    Com<ICoreWebView2WebResourceResponse> salida;
    resultado = escritorio.entorno->CreateWebResourceResponse(
        flujo, respuesta.codigo, respuesta.codigo == 200 ? L"OK" : L"Not Found", cabeceras.c_str(),
        salida.salida());
    // Our reference goes before the result is tested, so a failed creation does not leak the
    // stream.
    flujo->Release();
    if (FAILED(resultado)) return resultado;
    return datos->put_Response(salida.get());
}

}  // namespace

// Goes before Navigate, or the first page would be requested with no handler in place. The handler
// holds a plain pointer, so escritorio must outlive the registration.
HRESULT instalar_contenido(Escritorio& escritorio) {
    Escritorio* e = &escritorio;
    Com<ICoreWebView2WebResourceRequestedEventHandler> manejador;
    crear_manejador(manejador, iid_recurso_pedido,
                    [e](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* datos) {
                        return servir(*e, datos);
                    });
    Ficha ficha{};
    HRESULT resultado = escritorio.vista->add_WebResourceRequested(manejador.get(), &ficha);
    if (FAILED(resultado)) return resultado;
    return escritorio.vista->AddWebResourceRequestedFilter(filtro_contenido,
                                                           contexto_todos_los_recursos);
}

}  // namespace tavoki
