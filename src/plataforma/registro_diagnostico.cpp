#include "plataforma/registro_diagnostico.hpp"

// Sin spdlog (o con TAVOKI_SIN_REGISTRO) el registro no hace nada y todo lo demás sigue igual.
#if __has_include(<spdlog/spdlog.h>) && !defined(TAVOKI_SIN_REGISTRO)

#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

namespace tavoki {
namespace {

std::atomic<std::shared_ptr<spdlog::logger>> registro_global;

spdlog::level::level_enum nivel_spdlog(NivelRegistro nivel) {
    switch (nivel) {
        case NivelRegistro::depuracion:
            return spdlog::level::debug;
        case NivelRegistro::info:
            return spdlog::level::info;
        case NivelRegistro::aviso:
            return spdlog::level::warn;
        case NivelRegistro::error:
            return spdlog::level::err;
    }
    return spdlog::level::info;
}

// spdlog reintenta cinco veces una apertura fallida, con esperas: se prueba antes una vez.
bool se_puede_anadir(const std::filesystem::path& archivo) {
    std::error_code error;
    std::filesystem::create_directories(archivo.parent_path(), error);
    std::ofstream prueba(archivo, std::ios::app | std::ios::binary);
    return prueba.is_open();
}

}  // namespace

bool abrir_registro(const DestinoRegistro& destino) {
    // Abrir otra vez sustituye al anterior, también por ninguno.
    registro_global.store(nullptr);
    std::vector<spdlog::sink_ptr> salidas;
    bool con_archivo = false;
    try {
        if (destino.archivo && se_puede_anadir(*destino.archivo)) {
            salidas.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                destino.archivo->native(), destino.tamano_maximo, 1));
            con_archivo = true;
        }
    } catch (const std::exception&) {
        con_archivo = false;
    }
    try {
        if (destino.consola) salidas.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
        if (salidas.empty()) return false;
        auto registro = std::make_shared<spdlog::logger>("tavoki", salidas.begin(), salidas.end());
        registro->set_pattern("%Y-%m-%dT%H:%M:%S.%eZ [%t] %l %v", spdlog::pattern_time_type::utc);
        registro->set_level(spdlog::level::debug);
        // Cada línea entera en su escritura: dos lanzadores a la vez no mezclan líneas, y
        // una caída no se lleva la última.
        registro->flush_on(spdlog::level::debug);
        // Un disco lleno o un archivo que desaparece no dicen nada al jugador.
        registro->set_error_handler([](const std::string&) {});
        registro_global.store(std::move(registro));
    } catch (const std::exception&) {
        return false;
    }
    return con_archivo;
}

void registrar(NivelRegistro nivel, std::string_view texto) {
    auto registro = registro_global.load();
    if (!registro) return;
    try {
        registro->log(nivel_spdlog(nivel), spdlog::string_view_t(texto.data(), texto.size()));
    } catch (...) {
        // Sin memoria para la línea: se pierde ella sola.
    }
}

bool registro_activo() {
    return registro_global.load() != nullptr;
}

void vaciar_registro() {
    if (auto registro = registro_global.load()) {
        try {
            registro->flush();
        } catch (...) {
        }
    }
}

}  // namespace tavoki

#else

namespace tavoki {

bool abrir_registro(const DestinoRegistro&) {
    return false;
}
void registrar(NivelRegistro, std::string_view) {}
bool registro_activo() {
    return false;
}
void vaciar_registro() {}

}  // namespace tavoki

#endif
