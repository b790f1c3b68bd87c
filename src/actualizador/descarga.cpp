#include "actualizador/descarga.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "actualizador/carpeta.hpp"
#include "actualizador/carpetas_destino.hpp"
#include "actualizador/frases_http.hpp"
#include "actualizador/manifiesto_vigente.hpp"
#include "actualizador/registro_motor.hpp"
#include "actualizador/ruta_temporal.hpp"
#include "actualizador/sustitucion_en_uso.hpp"
#include "plataforma/archivo_escritura.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/espacio_disco.hpp"
#include "plataforma/estado_archivo.hpp"
#include "plataforma/ruta_texto.hpp"
#include "plataforma/utf8.hpp"

namespace tavoki {

namespace {

// Los errores del archivo como los espera el receptor: nada si fue bien.
std::optional<std::string> fallo_de(std::expected<void, std::string> resultado) {
    if (resultado) return std::nullopt;
    return std::move(resultado).error();
}

std::uint64_t tamano_o_cero(const std::filesystem::path& ruta) {
    auto estado = estado_archivo(ruta);
    return estado ? estado->tamano : 0;
}

// Mejor esfuerzo: un temporal que se quede nunca se coloca sin verificar su digest.
void borrar(const std::filesystem::path& ruta) {
    (void)borrar_archivo(ruta);
}

// Lo que un intento cuenta además de su mensaje.
struct Intento {
    const FinAnticipado* fin = nullptr;  // el de la actualización: corta la transferencia
    bool sin_espacio = false;            // falló porque el disco está lleno
};

// Trae al temporal lo que falta desde `desde`. El cuerpo va a disco trozo a trozo.
std::optional<std::string> bajar(ClienteHttp& cliente, const ArchivoRemoto& archivo,
                                 const std::filesystem::path& temporal, std::uint64_t desde,
                                 Intento& intento) {
    ArchivoEscritura salida;
    // Todo fallo de este paso pasa por aquí al volver: así se sabe si fue el disco.
    struct AlVolver {
        ArchivoEscritura& salida;
        Intento& intento;
        ~AlVolver() { intento.sin_espacio = intento.sin_espacio || salida.sin_espacio(); }
    } al_volver{salida, intento};
    std::uint64_t en_disco = 0;
    bool sobra = false;
    Receptor receptor{
        .al_empezar = [&](long codigo) -> std::optional<std::string> {
            if (codigo < 200 || codigo > 299)
                return "the server replied " + codigo_con_frase(codigo);
            // Un 200, o un 206 sin haber pedido rango, trae el archivo desde su primer byte.
            bool sigue = codigo == 206 && desde > 0;
            en_disco = sigue ? desde : 0;
            return fallo_de(
                salida.abrir(temporal, sigue ? Apertura::al_final : Apertura::desde_cero));
        },
        .al_recibir = [&](std::string_view trozo) -> std::optional<std::string> {
            if (!salida.abierto()) return "the response body arrived before its status";
            // Otro archivo acabó la actualización: lo escrito queda para reanudar.
            if (intento.fin && intento.fin->terminada()) return intento.fin->motivo();
            if (auto fallo = fallo_de(salida.escribir(trozo))) return fallo;
            en_disco += trozo.size();
            // Un cuerpo más largo que el archivo ya no puede verificar: se corta aquí, y la
            // verificación lo rechaza, antes de que un cuerpo sin fin llene el disco.
            if (en_disco > archivo.size) {
                sobra = true;
                return std::string("the response body is longer than the file");
            }
            return std::nullopt;
        },
    };
    auto respuesta = pedir_archivo(cliente, archivo.path, desde, receptor);
    if (sobra) return fallo_de(salida.terminar());
    // Lo escrito antes de un fallo se queda: es el punto de reanudación del próximo intento.
    if (!respuesta) return respuesta.error().texto;
    if (!salida.abierto()) return "the response body arrived before its status";
    return fallo_de(salida.terminar());
}

// Un intento completo: reanudar o bajar, verificar y colocar.
std::optional<std::string> intentar(ClienteHttp& cliente, const ArchivoRemoto& archivo,
                                    const std::filesystem::path& destino,
                                    const std::filesystem::path& temporal,
                                    const std::vector<IdentidadArchivo>& en_uso, Intento& intento) {
    std::uint64_t desde = tamano_o_cero(temporal);
    if (desde > archivo.size) {
        borrar(temporal);
        desde = 0;
    }
    if (desde < archivo.size) {
        if (auto fallo = bajar(cliente, archivo, temporal, desde, intento)) return fallo;
    } else {
        // Tamaño 0 sin temporal: no falta ningún byte, así que no se pide nada; el
        // temporal vacío se crea aquí para verificarlo y colocarlo como cualquier otro.
        if (!estado_archivo(temporal)) {
            ArchivoEscritura vacio;
            if (auto fallo = fallo_de(vacio.abrir(temporal, Apertura::desde_cero))) return fallo;
            if (auto fallo = fallo_de(vacio.terminar())) return fallo;
        }
    }

    auto calculado = digest_archivo(temporal);
    if (!calculado) return calculado.error();
    if (*calculado != archivo.sha256) {
        borrar(temporal);
        // Un digest corto o raro no debe romper nada, sólo no coincidir.
        return "checksum mismatch (expected " + primeros_caracteres(archivo.sha256, 12) + ", got " +
               primeros_caracteres(*calculado, 12) + ")";
    }

    auto colocado = colocar_verificado(temporal, destino, en_uso);
    if (!colocado) {
        intento.sin_espacio = colocado.error().sin_espacio;
        if (colocado.error().en_uso) return std::string("file in use (close the game first)");
        return colocado.error().texto;
    }
    return std::nullopt;
}

// El disco lleno no se vacía esperando: acaba este archivo y, en una actualización, el resto.
std::string sin_espacio(const std::string& dir, const ArchivoRemoto& archivo,
                        const std::filesystem::path& temporal, ControlDescarga* control) {
    auto necesario = control ? control->bytes_pendientes() : bytes_por_bajar(archivo, temporal);
    auto mensaje = mensaje_sin_espacio(necesario, espacio_libre(ruta_desde_texto(dir)));
    if (!control) return mensaje;
    control->fin.terminar(mensaje);
    return control->fin.motivo().value_or(mensaje);
}

bool es_discrepancia(const std::string& fallo) {
    return fallo.starts_with("checksum mismatch");
}

}  // namespace

std::uint64_t bytes_por_bajar(const ArchivoRemoto& archivo, const std::filesystem::path& temporal) {
    return archivo.size - std::min(archivo.size, tamano_o_cero(temporal));
}

std::expected<void, std::string> descargar_archivo(ClienteHttp& cliente, const std::string& dir,
                                                   const ArchivoRemoto& archivo,
                                                   const AjustesDescarga& ajustes,
                                                   ControlDescarga* control) {
    try {
        // Una actualización que ya acabó no empieza ninguna descarga más.
        if (control)
            if (auto motivo = control->fin.motivo()) return std::unexpected(*motivo);
        auto destino = archivo_local(ruta_desde_texto(dir), archivo.path);
        if (!destino) return std::unexpected(destino.error());

        auto temporal = ruta_temporal(*destino, archivo.sha256);
        CarpetasDestino solo_esta;
        if (auto hecho = (control ? control->carpetas : solo_esta).preparar(*destino, temporal);
            !hecho)
            return std::unexpected(hecho.error());
        std::string ultimo;
        int intentos = std::max(1, ajustes.intentos);
        for (int k = 1; k <= intentos; ++k) {
            Intento intento{control ? &control->fin : nullptr};
            auto fallo = intentar(cliente, archivo, *destino, temporal, ajustes.en_uso, intento);
            if (!fallo) return {};
            if (intento.sin_espacio)
                return std::unexpected(sin_espacio(dir, archivo, temporal, control));
            // Un archivo en uso no se libera esperando: el jugador tiene que cerrar el juego.
            if (fallo->find("in use") != std::string::npos) return std::unexpected(*fallo);
            if (control) {
                // Con otro manifiesto servido, ningún intento más puede casar con el plan.
                if (es_discrepancia(*fallo) && control->vigente.cambiado())
                    control->fin.terminar(mensaje_parche_nuevo);
                if (auto motivo = control->fin.motivo()) return std::unexpected(*motivo);
            }
            registrar_intento_fallido(archivo.path, k, intentos, *fallo, ajustes.espera_unidad * k);
            ultimo = std::move(*fallo);
            if (k == intentos) break;
            if (!control) {
                std::this_thread::sleep_for(ajustes.espera_unidad * k);
            } else if (control->fin.esperar(ajustes.espera_unidad * k)) {
                return std::unexpected(control->fin.motivo().value_or(ultimo));
            }
        }
        return std::unexpected(ultimo);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace tavoki
