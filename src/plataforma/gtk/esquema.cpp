// El contenido incrustado servido bajo "tavoki://app/", con su política en cada respuesta.
#include "plataforma/contenido.hpp"
#include "plataforma/gtk/escritorio.hpp"

namespace tavoki {

namespace {

void servir(WebKitURISchemeRequest* peticion, gpointer datos) {
    const auto* configuracion = static_cast<const ConfiguracionVentana*>(datos);
    // Sólo el host "app" tiene contenido; cualquier otro origen del esquema da 404.
    const char* uri = webkit_uri_scheme_request_get_uri(peticion);
    const char* ruta = webkit_uri_scheme_request_get_path(peticion);
    RespuestaContenido respuesta = es_pagina_propia(uri)
                                       ? responder_contenido(*configuracion, ruta ? ruta : "")
                                       : responder_contenido({}, "");

    // Los bytes incrustados viven lo que el proceso: el flujo no los copia ni libera.
    GInputStream* flujo = g_memory_input_stream_new_from_data(
        respuesta.cuerpo.data(), static_cast<gssize>(respuesta.cuerpo.size()), nullptr);
    WebKitURISchemeResponse* salida =
        webkit_uri_scheme_response_new(flujo, static_cast<gint64>(respuesta.cuerpo.size()));
    webkit_uri_scheme_response_set_status(salida, respuesta.codigo,
                                          respuesta.codigo == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type(salida, respuesta.tipo.c_str());
    SoupMessageHeaders* cabeceras = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Las cabeceras propias sustituyen al tipo de set_content_type: sin él, nosniff hace que
    // WebKit rechace la hoja de estilos y el script.
    soup_message_headers_append(cabeceras, "Content-Type", respuesta.tipo.c_str());
    soup_message_headers_append(cabeceras, "Content-Security-Policy",
                                configuracion->politica.c_str());
    soup_message_headers_append(cabeceras, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(salida, cabeceras);  // toma las cabeceras
    webkit_uri_scheme_request_finish_with_response(peticion, salida);
    g_object_unref(salida);
    g_object_unref(flujo);
}

}  // namespace

bool es_pagina_propia(const char* uri) {
    return uri != nullptr && std::string_view(uri).starts_with(origen_contenido);
}

void registrar_esquema(WebKitWebContext* contexto, const ConfiguracionVentana* configuracion) {
    webkit_web_context_register_uri_scheme(contexto, esquema_contenido, servir,
                                           const_cast<ConfiguracionVentana*>(configuracion),
                                           nullptr);
    // Seguro y con CORS: 'self' de la política y fetch() valen como en un origen https.
    WebKitSecurityManager* seguridad = webkit_web_context_get_security_manager(contexto);
    webkit_security_manager_register_uri_scheme_as_secure(seguridad, esquema_contenido);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(seguridad, esquema_contenido);
}

}  // namespace tavoki
