#include "actualizador/actualizar.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>

#include "actualizador/cache.hpp"
#include "actualizador/carpeta.hpp"
#include "actualizador/cliente_http.hpp"
#include "actualizador/descarga.hpp"
#include "actualizador/texto.hpp"

namespace tavoki {

namespace {

struct EstadoActualizacion {
    std::uint64_t hechos = 0;
    std::uint64_t bytes_hechos = 0;
    std::vector<std::pair<std::string, std::string>> fallidos;
    std::vector<ArchivoRemoto> actualizados;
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

// Lo instalado queda en el índice local con su estado de ahora, para que la próxima
// comprobación no tenga que volver a leerlo.
void anotar_instalados(const std::filesystem::path& carpeta,
                       const std::vector<ArchivoRemoto>& actualizados) {
    auto cache = cargar_cache(carpeta);
    for (const auto& archivo : actualizados) {
        auto local = archivo_local(carpeta, archivo.path);
        if (!local) continue;
        auto estado = estado_archivo(*local);
        if (!estado) continue;
        cache.anotar(archivo.path, EntradaCache{*estado, archivo.sha256});
    }
    guardar_cache(carpeta, cache);
}

}  // namespace

Resultado actualizar(const std::string& dir, const Plan& plan, const AjustesMotor& ajustes,
                     const std::function<void(const Progreso&)>& emitir) {
    const std::uint64_t total = plan.pendientes.size();
    const std::uint64_t bytes_total = plan.bytes;

    auto cliente = crear_cliente(ajustes.http);
    if (!cliente) return resultado_de(total, {{"(http client)", cliente.error()}});

    EstadoActualizacion estado;
    std::mutex cerrojo;
    std::atomic<std::size_t> siguiente{0};

    auto terminar_archivo = [&](const ArchivoRemoto& archivo,
                                std::expected<void, std::string> hecho) {
        std::lock_guard guarda(cerrojo);
        estado.hechos += 1;
        // Cuenta el tamaño del manifiesto también para un fallo: mide archivos terminados.
        estado.bytes_hechos += archivo.size;
        std::optional<std::string> error;
        if (hecho) {
            estado.actualizados.push_back(archivo);
        } else {
            estado.fallidos.emplace_back(archivo.path, hecho.error());
            error = hecho.error();
        }
        // El aviso sale bajo el cerrojo: así los avisos llegan en el orden de sus cuentas.
        try {
            if (emitir)
                emitir(Progreso{estado.hechos, total, estado.bytes_hechos, bytes_total,
                                archivo.path, std::move(error)});
        } catch (...) {
            // Un aviso que no se pudo enviar no cambia la actualización.
        }
    };

    // Cada trabajador toma la siguiente entrada en el orden del plan al acabar la anterior:
    // nunca hay más descargas en curso que trabajadores.
    auto trabajar = [&] {
        for (;;) {
            std::size_t i = siguiente.fetch_add(1);
            if (i >= plan.pendientes.size()) return;
            const auto& archivo = plan.pendientes[i];
            std::expected<void, std::string> hecho;
            try {
                hecho = descargar_archivo(**cliente, dir, archivo, ajustes.descarga);
            } catch (const std::exception& e) {
                hecho = std::unexpected(std::string(e.what()));
            }
            terminar_archivo(archivo, std::move(hecho));
        }
    };

    std::size_t trabajadores = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(1, ajustes.descarga.en_vuelo)), plan.pendientes.size());
    std::vector<std::thread> hilos;
    for (std::size_t n = 1; n < trabajadores; ++n) {
        try {
            hilos.emplace_back(trabajar);
        } catch (const std::system_error&) {
            break;  // con menos hilos la actualización sigue, sólo más despacio
        }
    }
    if (trabajadores > 0) trabajar();
    for (auto& hilo : hilos) hilo.join();

    // Todos los trabajadores han acabado: el estado ya no tiene otro dueño.
    if (!estado.actualizados.empty()) {
        try {
            anotar_instalados(ruta_desde_texto(dir), estado.actualizados);
        } catch (...) {
            // El índice local es de mejor esfuerzo: sin él sólo se vuelve a leer.
        }
    }
    return resultado_de(total, std::move(estado.fallidos));
}

}  // namespace tavoki
