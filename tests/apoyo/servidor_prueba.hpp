#pragma once
// Servidor HTTPS en proceso, guionado por petición, para fallos que un servidor real no
// produce a voluntad. Escucha en 127.0.0.1 con un certificado para "localhost" firmado por
// una raíz de prueba hecha al vuelo, y anota lo que el cliente envió.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavoki::prueba {

struct PeticionRecibida {
    std::string metodo;
    std::string ruta;                              // tal como llegó, p. ej. "/patch/files/a%20b"
    std::map<std::string, std::string> cabeceras;  // nombres en minúscula
    bool tiene(const std::string& nombre) const { return cabeceras.contains(nombre); }
};

struct RespuestaGuionada {
    int codigo = 200;
    std::string frase;  // vacía: la estándar del código
    std::vector<std::pair<std::string, std::string>> cabeceras;
    std::string cuerpo;
    std::optional<std::size_t> cortar_tras;       // cierra la conexión tras N bytes del cuerpo
    std::chrono::milliseconds pausa_antes{0};     // antes de la línea de estado
    std::chrono::milliseconds pausa_en_medio{0};  // tras `cortar_tras` bytes, antes de cerrar;
                                                  // sin corte, a mitad del cuerpo, y sigue
    bool sin_fin = false;  // el cuerpo se repite hasta que el cliente cierre (con el
                           // Content-Length que se dé en `cabeceras`, o ninguno válido)
};

using Guion = std::function<RespuestaGuionada(const PeticionRecibida&)>;

struct OpcionesServidor {
    bool tls = true;
    bool raiz_ajena = false;  // certificado de otra raíz que la que devuelve raiz_pem()
    bool caducado = false;    // hoja de la raíz de raiz_pem(), caducada ayer
    bool otro_host = false;   // hoja de la raíz de raiz_pem() para "otro.example"
};

class ServidorPrueba {
  public:
    explicit ServidorPrueba(OpcionesServidor opciones = {});
    ~ServidorPrueba();  // corta las pausas en curso y cierra las conexiones abiertas
    ServidorPrueba(const ServidorPrueba&) = delete;
    ServidorPrueba& operator=(const ServidorPrueba&) = delete;

    int puerto() const;
    std::string origen() const;           // "https://localhost:PUERTO" ("http://" sin TLS)
    std::string base() const;             // origen() + "/patch"
    const std::string& raiz_pem() const;  // la raíz de prueba que firma el certificado

    void guion(Guion g);  // sin guion: 404 a todo
    // Atajo: sirve estos cuerpos por ruta exacta ("/patch/manifest.json"), tal como llega o
    // ya decodificada ("/patch/files/a b"), 404 con una página HTML al resto. "Range:
    // bytes=N-" recibe 206 con Content-Range, o 416 si N no cae dentro del cuerpo.
    void servir(std::map<std::string, std::string> rutas);

    std::vector<PeticionRecibida> peticiones() const;
    int simultaneas_max() const;  // el máximo de peticiones atendidas a la vez
    int conexiones() const;       // conexiones TCP aceptadas

  private:
    struct EnMarcha;
    std::unique_ptr<EnMarcha> marcha_;
};

}  // namespace tavoki::prueba
