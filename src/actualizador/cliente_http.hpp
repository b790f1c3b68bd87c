#pragma once
// Acceso al servidor de parches: un cliente por comprobación o por actualización, con
// sus conexiones reutilizables, y las descripciones de fallo que ve el jugador.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "actualizador/url_archivo.hpp"

namespace tavoki {

struct AjustesHttp {
    std::string base;        // "https://{host}/patch", sin barra final
    std::string raices_pem;  // las únicas autoridades de confianza
    std::chrono::milliseconds espera_conexion{30'000};
    std::chrono::milliseconds espera_lectura{60'000};  // sin cabecera o sin datos del cuerpo
    // PEM de la clave pública del publicador (o varias: vale la firma de cualquiera). Vacía: los
    // manifiestos no se firman y la firma ni se pide.
    std::string clave_publicador;
    // Sólo con clave: el canal cuyos manifiestos se aceptan y la secuencia mínima para una
    // carpeta que aún no recuerda ninguna.
    std::string canal = "live";
    std::uint64_t secuencia_minima = 0;
    // Antes de pedir una vez más manifiesto y firma que no casan (una subida a medias).
    std::chrono::milliseconds espera_pareja{1000};
};

enum class TipoFalloHttp {
    construccion,  // "builder error"
    envio,         // "error sending request for url (...)"
    redireccion,   // "error following redirect for url (...)"
    cuerpo,        // "error decoding response body"
    receptor,      // el receptor cortó la respuesta con su propio mensaje
};

struct FalloHttp {
    TipoFalloHttp tipo;
    std::string texto;  // la descripción completa, lista para mostrar
};

struct ClienteHttp;  // ajustes + conexiones compartidas; seguro entre hilos

std::expected<std::shared_ptr<ClienteHttp>, std::string> crear_cliente(const AjustesHttp& ajustes);

std::string url_manifiesto(const ClienteHttp& cliente);
std::string url_firma(const ClienteHttp& cliente);  // la del manifiesto + ".sig"
std::string url_archivo(const ClienteHttp& cliente, std::string_view path);

// Con qué reconoce el servidor una versión de lo que sirve, si lo dice: las cabeceras ETag y
// Last-Modified, tal como llegaron.
struct Validadores {
    std::string etag;
    std::string ultima_modificacion;
};

struct RespuestaEntera {
    long codigo = 0;  // el código de estado HTTP
    std::string cuerpo;
    Validadores validadores;
};

// GET del manifiesto con "Cache-Control: no-cache"; el cuerpo entero, sea cual sea el código.
std::expected<RespuestaEntera, FalloHttp> pedir_manifiesto(ClienteHttp& cliente);
// Igual, para la firma del manifiesto.
std::expected<RespuestaEntera, FalloHttp> pedir_firma(ClienteHttp& cliente);
// El manifiesto otra vez, con If-None-Match / If-Modified-Since de `antes` si los hay: un 304
// dice que sigue siendo el mismo.
std::expected<RespuestaEntera, FalloHttp> pedir_manifiesto_si_cambio(ClienteHttp& cliente,
                                                                     const Validadores& antes);

// Recibe una respuesta por partes. `al_empezar` llega una vez, antes de cualquier dato
// (también con cuerpo vacío); cualquiera de los dos puede cortar la respuesta devolviendo
// un mensaje, que vuelve como FalloHttp de tipo `receptor`.
struct Receptor {
    std::function<std::optional<std::string>(long codigo)> al_empezar;  // código de estado
    std::function<std::optional<std::string>(std::string_view trozo)> al_recibir;
    // Opcional: el largo que anuncia la respuesta, justo antes de `al_empezar`, si lo anuncia.
    std::function<void(std::uint64_t largo)> al_saber_largo = nullptr;
    // Opcional: se llenan con los de la respuesta entregada, antes de `al_empezar`.
    Validadores* validadores = nullptr;
};

// GET de un archivo publicado; con `desde` > 0 añade "Range: bytes={desde}-".
// Devuelve el código de estado de la respuesta cuando el cuerpo llegó entero.
std::expected<long, FalloHttp> pedir_archivo(ClienteHttp& cliente, std::string_view path,
                                             std::uint64_t desde, const Receptor& receptor);

}  // namespace tavoki
