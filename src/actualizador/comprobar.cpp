#include "actualizador/comprobar.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "actualizador/cache.hpp"
#include "actualizador/carpeta.hpp"
#include "actualizador/cliente_http.hpp"
#include "actualizador/firma_manifiesto.hpp"
#include "actualizador/lector_manifiesto.hpp"
#include "actualizador/lista_archivos.hpp"
#include "actualizador/manifiesto_planeado.hpp"
#include "actualizador/manifiestos_verificados.hpp"
#include "actualizador/registro_motor.hpp"
#include "actualizador/version_manifiesto.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/minusculas.hpp"
#include "plataforma/ruta_texto.hpp"

namespace tavoki {
namespace {

// Si el nombre de la entrada, en minúsculas, es el propio. Va una vez por archivo: un nombre
// ASCII, casi todos, se compara sin crear su versión en minúsculas.
bool es_nombre_propio(std::string_view path, const std::string& propio) {
    auto barra = path.rfind('/');
    std::string_view nombre = barra == path.npos ? path : path.substr(barra + 1);
    auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (!std::ranges::all_of(nombre, ascii)) return minusculas(nombre) == propio;
    return std::ranges::equal(nombre, propio, [](char c, char minuscula) {
        return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == minuscula;
    });
}

// Tras la firma, antes de escribir nada: la versión del manifiesto contra lo que la carpeta
// recuerda. Aceptado, el recuerdo se renueva ya, no sólo tras actualizar.
std::optional<std::string> aceptar_version(const std::filesystem::path& carpeta,
                                           const Manifiesto& manifiesto, const std::string& digest,
                                           const AjustesHttp& ajustes) {
    if (digest.empty()) return "The manifest could not be read: the system has no SHA-256";
    auto ahora = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    if (auto rechazo = juzgar_version(manifiesto.version, digest, leer_version_aceptada(carpeta),
                                      ajustes.canal, ajustes.secuencia_minima, ahora))
        return rechazo;
    // De mejor esfuerzo, como la caché: sin él sólo se pierde el recuerdo, no el juego.
    (void)guardar_version_aceptada(
        carpeta, {*manifiesto.version.sequence, *manifiesto.version.channel, digest});
    return std::nullopt;
}

}  // namespace

Plan escanear(const std::filesystem::path& carpeta, const Manifiesto& manifiesto, Cache cache,
              TipoComprobacion tipo, const std::optional<std::string>& propio) {
    bool forzada = tipo == TipoComprobacion::forzada;
    if (forzada) cache.reservar(manifiesto.files.size());
    std::size_t pista = 0;  // la caché suele estar escrita en el orden del manifiesto
    LectorPorCarpeta lector;
    Plan plan;
    std::uint64_t aciertos_cache = 0;
    auto pendiente = [&plan](const ArchivoRemoto& archivo, std::uint64_t& contador) {
        ++contador;
        plan.pendientes.push_back(archivo);
    };

    // Si el archivo local es el publicado; nada si no se pudo examinar o leer.
    auto coincide = [&](const std::filesystem::path& local,
                        const ArchivoRemoto& archivo) -> std::optional<bool> {
        if (forzada) {
            auto leido = estado_y_digest(lector, local);
            if (!leido) return std::nullopt;
            bool igual = leido->digest == archivo.sha256;
            cache.anotar(archivo.path, EntradaCache{leido->estado, std::move(leido->digest)});
            return igual;
        }
        auto estado = lector.estado_archivo(local);
        if (!estado) return std::nullopt;
        if (auto fresco = digest_fresco(cache, archivo.path, *estado, pista)) {
            ++aciertos_cache;
            return *fresco == archivo.sha256;
        }
        auto calculado = digest_archivo(local);
        if (!calculado) return std::nullopt;
        bool igual = *calculado == archivo.sha256;
        cache.anotar(archivo.path, EntradaCache{*estado, std::move(*calculado)});
        return igual;
    };

    for (const auto& archivo : manifiesto.files) {
        // El lanzador nunca se sustituye a sí mismo, diga lo que diga el manifiesto.
        if (propio && es_nombre_propio(archivo.path, *propio)) {
            ++plan.al_dia;
            continue;
        }
        auto local = archivo_local(carpeta, archivo.path);
        auto igual = local ? coincide(*local, archivo) : std::nullopt;
        if (!igual)
            pendiente(archivo, plan.nuevos);
        else if (*igual)
            ++plan.al_dia;
        else
            pendiente(archivo, plan.distintos);
    }
    guardar_cache(carpeta, cache);
    guardar_lista_archivos(carpeta, manifiesto);

    std::unordered_set<std::string_view> listados;
    listados.reserve(manifiesto.files.size());
    for (const auto& archivo : manifiesto.files) listados.insert(archivo.path);
    plan.sobrantes = archivos_sobrantes(carpeta, listados);

    for (const auto& archivo : plan.pendientes) plan.bytes += archivo.size;
    plan.publicado = manifiesto.generated;
    plan.total_archivos = manifiesto.count;
    plan.total_bytes = manifiesto.total_size;
    registrar_comprobacion(plan, aciertos_cache);
    return plan;
}

std::expected<Plan, std::string> comprobar(const std::string& dir, TipoComprobacion tipo,
                                           const AjustesHttp& ajustes,
                                           const std::optional<std::string>& propio) {
    auto carpeta = ruta_desde_texto(dir);
    if (!es_carpeta(carpeta)) return std::unexpected("Folder not found: " + dir);

    // El índice local no depende del manifiesto: se lee mientras el manifiesto llega. Sólo se
    // lee; si la comprobación falla antes del recorrido, nada se escribe.
    std::future<Cache> previa;
    if (tipo == TipoComprobacion::normal)
        previa = std::async(std::launch::async, cargar_cache, carpeta);

    auto cliente = crear_cliente(ajustes);
    if (!cliente) return std::unexpected(cliente.error());

    // Con clave, un manifiesto sin su firma no se lee siquiera. Una firma de otro manifiesto
    // se vuelve a pedir una vez, con el manifiesto: entre la subida de la firma nueva y la del
    // manifiesto nuevo, el servidor sirve una pareja de dos parches.
    std::expected<RespuestaEntera, FalloHttp> respuesta;
    for (int intento = 1;; ++intento) {
        respuesta = pedir_manifiesto(**cliente);
        if (!respuesta) {
            if (respuesta.error().tipo == TipoFalloHttp::cuerpo)
                return std::unexpected("The manifest could not be read: " +
                                       respuesta.error().texto);
            return std::unexpected("Could not reach the patch server: " + respuesta.error().texto);
        }
        if (ajustes.clave_publicador.empty()) break;
        auto fallo = comprobar_firma(**cliente, respuesta->cuerpo, ajustes.clave_publicador);
        if (!fallo) break;
        if (!fallo->desparejada || intento == 2) return std::unexpected(fallo->mensaje);
        std::this_thread::sleep_for(ajustes.espera_pareja);
    }
    auto leido = leer_manifiesto(respuesta->cuerpo);
    if (!leido)
        return std::unexpected(
            std::string("The manifest could not be read: error decoding response body"));
    auto manifiesto = std::make_shared<const Manifiesto>(std::move(*leido));
    ManifiestoPlaneado planeado{respuesta->validadores, digest_manifiesto(respuesta->cuerpo), {}};
    if (!ajustes.clave_publicador.empty()) {
        if (auto rechazo = aceptar_version(carpeta, *manifiesto, planeado.digest, ajustes))
            return std::unexpected(*rechazo);
        recordar_manifiesto_verificado(dir, manifiesto);
        planeado.version = VersionAceptada{*manifiesto->version.sequence,
                                           *manifiesto->version.channel, planeado.digest};
    }
    // Sin SHA-256 no hay con qué comparar: la actualización seguirá sin preguntar.
    if (!planeado.digest.empty()) recordar_manifiesto_planeado(dir, std::move(planeado));
    respuesta->cuerpo = std::string();  // el cuerpo ya no hace falta durante el recorrido

    // El recorrido es trabajo bloqueante: va a un hilo propio, nunca al del llamante.
    auto trabajo = std::async(std::launch::async, [&] {
        Cache cache = tipo == TipoComprobacion::forzada ? Cache{} : previa.get();
        return escanear(carpeta, *manifiesto, std::move(cache), tipo, propio);
    });
    try {
        return trabajo.get();
    } catch (const std::exception& e) {
        return std::unexpected(std::string("the check's background work failed: ") + e.what());
    }
}

}  // namespace tavoki
