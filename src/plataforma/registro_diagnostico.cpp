#include "plataforma/registro_diagnostico.hpp"

// Sin spdlog (o con TAVOKI_SIN_REGISTRO) el registro no hace nada y todo lo demás sigue igual.
#if __has_include(<spdlog/spdlog.h>) && !defined(TAVOKI_SIN_REGISTRO)

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "plataforma/archivo_registro.hpp"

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

// No la rotación de spdlog: cuenta sólo lo que escribe su proceso (dos lanzadores a la vez se
// apartan el archivo uno al otro antes de tiempo) y en Windows trunca el que no puede
// renombrar. Aquí cada línea se añade bajo un cerrojo entre procesos y se rota por el tamaño
// real del archivo que lleva el nombre.
class SalidaArchivo final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    SalidaArchivo(std::unique_ptr<ArchivoRegistro> archivo, std::filesystem::path anterior,
                  std::uint64_t tope)
        : archivo_(std::move(archivo)), anterior_(std::move(anterior)), tope_(tope) {}

  protected:
    void sink_it_(const spdlog::details::log_msg& mensaje) override {
        spdlog::memory_buf_t texto;
        formatter_->format(mensaje, texto);
        std::uint64_t largo = texto.size();
        archivo_->bloquear();
        auto tamano = archivo_->tamano_actual();
        bool cabe = tamano.has_value();
        if (cabe && *tamano > 0 && *tamano + largo > tope_ && !archivo_->rotar(anterior_))
            // Sin poder rotar (otro programa lo retiene) se sigue en el mismo archivo hasta el
            // doble del tope: ni se trunca lo escrito ni crece sin fin.
            cabe = *tamano + largo <= 2 * tope_;
        if (cabe) archivo_->escribir({texto.data(), texto.size()});
        archivo_->desbloquear();
    }
    void flush_() override {}  // cada línea ya fue al sistema al escribirse

  private:
    std::unique_ptr<ArchivoRegistro> archivo_;
    std::filesystem::path anterior_;
    std::uint64_t tope_;
};

// "launcher.log" -> "launcher.1.log".
std::filesystem::path ruta_anterior(const std::filesystem::path& ruta) {
    return ruta.parent_path() / (ruta.stem().native() + std::filesystem::path(".1").native() +
                                 ruta.extension().native());
}

// Nada si no se puede abrir: el registro sigue sin archivo, al momento y sin reintentos.
std::shared_ptr<SalidaArchivo> salida_archivo(const DestinoRegistro& destino) {
    if (!destino.archivo) return nullptr;
    std::error_code error;
    std::filesystem::create_directories(destino.archivo->parent_path(), error);
    auto archivo = std::make_unique<ArchivoRegistro>();
    if (!archivo->abrir(*destino.archivo)) return nullptr;
    return std::make_shared<SalidaArchivo>(std::move(archivo), ruta_anterior(*destino.archivo),
                                           destino.tamano_maximo);
}

}  // namespace

bool abrir_registro(const DestinoRegistro& destino) {
    // Abrir otra vez sustituye al anterior, también por ninguno.
    registro_global.store(nullptr);
    std::vector<spdlog::sink_ptr> salidas;
    bool con_archivo = false;
    try {
        if (auto archivo = salida_archivo(destino)) {
            salidas.push_back(std::move(archivo));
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
        // La copia en el error estándar, línea a línea: una caída no se lleva la última.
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
