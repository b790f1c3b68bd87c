#include "actualizador/actualizar.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "actualizador/cache.hpp"
#include "actualizador/carpeta.hpp"
#include "actualizador/cliente_http.hpp"
#include "actualizador/descarga.hpp"
#include "actualizador/fin_anticipado.hpp"
#include "actualizador/manifiesto_planeado.hpp"
#include "actualizador/manifiesto_vigente.hpp"
#include "actualizador/manifiestos_verificados.hpp"
#include "actualizador/registro_motor.hpp"
#include "actualizador/ruta_temporal.hpp"
#include "plataforma/espacio_disco.hpp"
#include "plataforma/estado_archivo.hpp"
#include "plataforma/ruta_texto.hpp"

namespace tavoki {

namespace {

using Emisor = std::function<void(const Progreso&)>;

struct EstadoActualizacion {
    std::uint64_t hechos = 0;
    std::uint64_t bytes_hechos = 0;
    std::vector<std::pair<std::string, std::string>> fallidos;
    std::vector<ArchivoRemoto> actualizados;
};

// Lo que comparten los trabajadores de una ejecución: lo fijo, la siguiente entrada por tomar
// y el estado, con su cerrojo.
struct Ejecucion {
    const std::string& dir;
    const Plan& plan;
    ClienteHttp& cliente;
    const AjustesDescarga& ajustes;
    const Emisor& emitir;
    ControlDescarga& control;
    std::atomic<std::size_t> siguiente{0};
    std::mutex cerrojo;
    EstadoActualizacion compartido;
    std::vector<bool> terminados = std::vector<bool>(plan.pendientes.size());  // bajo el cerrojo
};

Resultado resultado_de(std::uint64_t total,
                       std::vector<std::pair<std::string, std::string>> fallidos) {
    Resultado resultado;
    resultado.ok = fallidos.empty();
    resultado.mensaje = fallidos.empty() ? std::to_string(total) + " file(s) updated"
                                         : std::to_string(fallidos.size()) + " of " +
                                               std::to_string(total) + " could not be updated";
    resultado.fallidos = std::move(fallidos);
    return resultado;
}

std::expected<void, std::string> descargar(Ejecucion& ejecucion, const ArchivoRemoto& archivo) {
    try {
        return descargar_archivo(ejecucion.cliente, ejecucion.dir, archivo, ejecucion.ajustes,
                                 &ejecucion.control);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

// Cuenta un archivo terminado y avisa con el progreso que resulta.
void contar_terminado(Ejecucion& ejecucion, std::size_t indice,
                      std::expected<void, std::string> hecho) {
    registrar_archivo_terminado(ejecucion.plan.pendientes[indice].path, hecho);
    std::lock_guard guarda(ejecucion.cerrojo);
    const ArchivoRemoto& archivo = ejecucion.plan.pendientes[indice];
    ejecucion.terminados[indice] = true;
    EstadoActualizacion& compartido = ejecucion.compartido;
    compartido.hechos += 1;
    // Cuenta el tamaño del manifiesto también para un fallo: mide archivos terminados.
    compartido.bytes_hechos += archivo.size;
    std::optional<std::string> error;
    if (hecho) {
        compartido.actualizados.push_back(archivo);
    } else {
        compartido.fallidos.emplace_back(archivo.path, hecho.error());
        error = hecho.error();
    }
    // El aviso sale bajo el cerrojo: así los avisos llegan en el orden de sus cuentas.
    try {
        if (ejecucion.emitir)
            ejecucion.emitir(Progreso{compartido.hechos, ejecucion.plan.pendientes.size(),
                                      compartido.bytes_hechos, ejecucion.plan.bytes, archivo.path,
                                      std::move(error)});
    } catch (...) {
        // Un aviso que no se pudo enviar no cambia la actualización.
    }
}

// Cada trabajador toma la siguiente entrada en el orden del plan al acabar la anterior:
// nunca hay más descargas en curso que trabajadores.
void trabajar(Ejecucion& ejecucion) {
    const auto& pendientes = ejecucion.plan.pendientes;
    for (std::size_t i = ejecucion.siguiente.fetch_add(1); i < pendientes.size();
         i = ejecucion.siguiente.fetch_add(1))
        contar_terminado(ejecucion, i, descargar(ejecucion, pendientes[i]));
}

// `trabajadores` a la vez, uno de ellos en este hilo; vuelve cuando todos han acabado.
void repartir(std::size_t trabajadores, Ejecucion& ejecucion) {
    std::vector<std::thread> hilos;
    for (std::size_t n = 1; n < trabajadores; ++n) {
        try {
            hilos.emplace_back(trabajar, std::ref(ejecucion));
        } catch (const std::system_error&) {
            break;  // con menos hilos la actualización sigue, sólo más despacio
        }
    }
    if (trabajadores > 0) trabajar(ejecucion);
    for (auto& hilo : hilos) hilo.join();
}

// Lo instalado queda en el índice local con su estado de ahora, para que la próxima
// comprobación no tenga que volver a leerlo. De mejor esfuerzo: sin él sólo se vuelve a leer.
void anotar_instalados(const std::string& dir, const std::vector<ArchivoRemoto>& actualizados) {
    if (actualizados.empty()) return;
    try {
        auto carpeta = ruta_desde_texto(dir);
        auto cache = cargar_cache(carpeta);
        for (const auto& archivo : actualizados) {
            auto local = archivo_local(carpeta, archivo.path);
            if (!local) continue;
            auto estado = estado_archivo(*local);
            if (!estado) continue;
            cache.anotar(archivo.path, EntradaCache{*estado, archivo.sha256});
        }
        guardar_cache(carpeta, cache);
    } catch (...) {
        // Sin memoria o sin ruta representable: la próxima comprobación leerá los archivos.
    }
}

// Lo que falta en disco a estas entradas: su tamaño menos lo que ya tiene su temporal.
std::uint64_t bytes_que_faltan(const std::string& dir, const std::vector<ArchivoRemoto>& pendientes,
                               const std::vector<bool>& terminados) {
    auto carpeta = ruta_desde_texto(dir);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < pendientes.size(); ++i) {
        if (i < terminados.size() && terminados[i]) continue;
        const auto& archivo = pendientes[i];
        auto local = archivo_local(carpeta, archivo.path);
        total +=
            local ? bytes_por_bajar(archivo, ruta_temporal(*local, archivo.sha256)) : archivo.size;
    }
    return total;
}

}  // namespace

Resultado actualizar(const std::string& dir, const Plan& plan, const AjustesMotor& ajustes,
                     const std::function<void(const Progreso&)>& emitir) {
    const std::uint64_t total = plan.pendientes.size();
    // Con clave, nada se escribe que la firma no haya respaldado: ni una petición, ni un aviso.
    if (!ajustes.http.clave_publicador.empty() && !plan_verificado(dir, plan.pendientes))
        return {.ok = false,
                .mensaje =
                    "This update does not match the signed patch that was checked: "
                    "check for updates again.",
                .fallidos = {}};
    // Un disco sin sitio para el plan no se llena a medias: se dice ya cuánto falta, sin
    // escribir nada. Si el sistema no dice lo libre, no se comprueba.
    if (auto libre = espacio_libre(ruta_desde_texto(dir))) {
        auto necesario = bytes_que_faltan(dir, plan.pendientes, {});
        if (necesario > *libre)
            return {.ok = false, .mensaje = mensaje_sin_espacio(necesario, libre), .fallidos = {}};
    }
    auto cliente = crear_cliente(ajustes.http);
    if (!cliente) return resultado_de(total, {{"(http client)", cliente.error()}});

    FinAnticipado fin;
    ManifiestoVigente vigente(**cliente, manifiesto_planeado(dir), ajustes.http.clave_publicador);
    Ejecucion* esta = nullptr;
    CarpetasDestino carpetas;
    ControlDescarga control{fin, vigente, carpetas, [&] {
                                std::lock_guard guarda(esta->cerrojo);
                                return bytes_que_faltan(dir, plan.pendientes, esta->terminados);
                            }};
    Ejecucion ejecucion{dir, plan, **cliente, ajustes.descarga, emitir, control};
    esta = &ejecucion;
    repartir(std::min<std::size_t>(std::max(1, ajustes.descarga.en_vuelo), total), ejecucion);

    // Todos los trabajadores han acabado: el estado ya no tiene otro dueño.
    anotar_instalados(dir, ejecucion.compartido.actualizados);
    return resultado_de(total, std::move(ejecucion.compartido.fallidos));
}

}  // namespace tavoki
