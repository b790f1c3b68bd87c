#include "plataforma/registro_diagnostico.hpp"

// Sin spdlog (o con TAVOKI_SIN_REGISTRO) el registro no hace nada y todo lo demás sigue igual.
#if __has_include(<spdlog/spdlog.h>) && !defined(TAVOKI_SIN_REGISTRO)

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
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
// renombrar. Aquí las líneas se añaden bajo un cerrojo entre procesos y se rota por el tamaño
// real del archivo que lleva el nombre.
//
// Las líneas se juntan en lotes: el cerrojo entre procesos y el tamaño del archivo cuestan
// varias llamadas al sistema, y una actualización de miles de archivos pequeños escribe varias
// líneas por archivo. Un lote sale al llenarse, con un aviso o un error (lo que importa ver
// aunque el proceso caiga justo después), al vaciar el registro y, si no, a los `plazo_lote`.
class SalidaArchivo final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    SalidaArchivo(std::unique_ptr<ArchivoRegistro> archivo, std::filesystem::path anterior,
                  std::uint64_t tope)
        : archivo_(std::move(archivo)),
          anterior_(std::move(anterior)),
          tope_(tope),
          escritor_([this] { escribir_a_plazos(); }) {}

    ~SalidaArchivo() override {
        {
            std::lock_guard guarda(mutex_);
            parar_ = true;
        }
        aviso_.notify_one();
        escritor_.join();
        std::lock_guard guarda(mutex_);
        escribir_lote();
    }

  protected:
    void sink_it_(const spdlog::details::log_msg& mensaje) override {
        bool estaba_vacio = lote_.size() == 0;
        formatter_->format(mensaje, lote_);
        if (mensaje.level >= spdlog::level::warn || lote_.size() >= lote_maximo)
            escribir_lote();
        else if (estaba_vacio)
            aviso_.notify_one();
    }
    void flush_() override { escribir_lote(); }

  private:
    static constexpr std::size_t lote_maximo = 16 * 1024;
    static constexpr std::chrono::milliseconds plazo_lote{50};

    void escribir_a_plazos() {
        std::unique_lock guarda(mutex_);
        while (!parar_) {
            if (lote_.size() == 0) {
                aviso_.wait(guarda);
                continue;
            }
            aviso_.wait_for(guarda, plazo_lote, [this] { return parar_; });
            escribir_lote();
        }
    }

    // Con mutex_ tomado. Cada archivo se llena hasta donde cabe una línea entera más, como si
    // las líneas se escribieran una a una.
    void escribir_lote() {
        if (lote_.size() == 0) return;
        std::string_view resto(lote_.data(), lote_.size());
        archivo_->bloquear();
        while (!resto.empty()) {
            auto tamano = archivo_->tamano_actual();
            if (!tamano) break;
            auto corte = lineas_que_caben(resto, *tamano < tope_ ? tope_ - *tamano : 0);
            // Un archivo vacío toma al menos una línea, aunque pase del tope ella sola.
            if (corte == 0 && *tamano == 0) corte = primera_linea(resto);
            if (corte == 0) {
                if (archivo_->rotar(anterior_)) continue;
                // Sin poder rotar (otro programa lo retiene) se sigue en el mismo archivo hasta
                // el doble del tope: ni se trunca lo escrito ni crece sin fin.
                corte = lineas_que_caben(resto, *tamano < 2 * tope_ ? 2 * tope_ - *tamano : 0);
                if (corte == 0) break;
            }
            if (!archivo_->escribir(resto.substr(0, corte))) break;
            resto.remove_prefix(corte);
        }
        archivo_->desbloquear();
        lote_.clear();
    }

    // Los bytes de las líneas enteras del principio de `texto` que caben en `sitio`.
    static std::size_t lineas_que_caben(std::string_view texto, std::uint64_t sitio) {
        if (texto.size() <= sitio) return texto.size();
        auto fin = texto.substr(0, static_cast<std::size_t>(sitio)).rfind('\n');
        return fin == std::string_view::npos ? 0 : fin + 1;
    }
    static std::size_t primera_linea(std::string_view texto) {
        auto fin = texto.find('\n');
        return fin == std::string_view::npos ? texto.size() : fin + 1;
    }

    std::unique_ptr<ArchivoRegistro> archivo_;
    std::filesystem::path anterior_;
    std::uint64_t tope_;
    spdlog::memory_buf_t lote_;
    bool parar_ = false;
    std::condition_variable aviso_;
    std::thread escritor_;  // el último: arranca con todo lo demás ya construido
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
        // Vaciar tras cada línea desharía los lotes del archivo; la copia en el error estándar
        // ya sale línea a línea por sí sola.
        registro->flush_on(spdlog::level::warn);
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

void cerrar_registro() {
    // Sin él en el global, ninguna línea más lo toma; el último dueño (éste, salvo que otro
    // hilo esté a mitad de una línea) escribe lo pendiente y para el hilo de los lotes.
    if (auto registro = registro_global.exchange(nullptr)) {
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
void cerrar_registro() {}

}  // namespace tavoki

#endif
