#pragma once
// La carpeta del cliente: de `path` del manifiesto a archivo local, estado de archivo,
// digest y archivos que el manifiesto no lista.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavoki {

// __extension__: el entero de 128 bits es de GCC y Clang; así -Wpedantic no avisa en cada uso.
__extension__ typedef unsigned __int128 Nanos;  // nanosegundos desde 1970-01-01 UTC

struct EstadoArchivo {
    std::uint64_t tamano = 0;
    Nanos modificado = 0;  // 0 antes de 1970
    bool operator==(const EstadoArchivo&) const = default;
};

// Qué separa los segmentos de un `path` del manifiesto: "/" siempre, "\" sólo en Windows (en
// Linux es un carácter más del nombre).
enum class Separadores { solo_barra, barra_y_barra_invertida };
#ifdef _WIN32
inline constexpr Separadores separadores_del_sistema = Separadores::barra_y_barra_invertida;
#else
inline constexpr Separadores separadores_del_sistema = Separadores::solo_barra;
#endif

// Rechaza lo que saldría de la carpeta: vacío, absoluto, con raíz, unidad o recurso
// compartido, ":" en el primer segmento, un segmento "..", un byte nulo. El error nombra el path.
std::expected<std::filesystem::path, std::string> archivo_local(
    const std::filesystem::path& carpeta, std::string_view path,
    Separadores separadores = separadores_del_sistema);

// A través de enlaces. El error es el texto del sistema operativo.
std::expected<EstadoArchivo, std::string> estado_archivo(const std::filesystem::path& ruta);

// SHA-256 en 64 hexadecimales en minúscula, leyendo de 1 MiB en 1 MiB.
std::expected<std::string, std::string> digest_archivo(const std::filesystem::path& ruta);

struct ArchivoLeido {
    EstadoArchivo estado;
    std::string digest;
};

// Lee muchos archivos seguidos, con el mismo resultado que estado_archivo y digest_archivo: a los
// de una misma carpeta se les pregunta y se les abre por el descriptor de esa carpeta, sin
// recorrer otra vez la ruta entera en el sistema (el manifiesto agrupa los archivos de cada
// carpeta). Una carpeta que no se puede abrir se deja al sistema con la ruta entera.
class LectorPorCarpeta {
  public:
    LectorPorCarpeta() = default;
    LectorPorCarpeta(const LectorPorCarpeta&) = delete;
    LectorPorCarpeta& operator=(const LectorPorCarpeta&) = delete;
    ~LectorPorCarpeta();
    std::expected<EstadoArchivo, std::string> estado_archivo(const std::filesystem::path& ruta);
    // Estado y digest de una sola apertura: el estado es el del archivo que se lee.
    std::expected<ArchivoLeido, std::string> estado_y_digest(const std::filesystem::path& ruta);

  private:
    // Con qué descriptor de carpeta y qué nombre se llega a `ruta` (AT_FDCWD y la ruta
    // entera si no hay carpeta abierta).
    std::pair<int, const char*> entrada(const std::string& ruta);

    std::string carpeta_;
    int descriptor_ = -1;
};

inline constexpr const char* subcarpetas_vigiladas[] = {"data", "System", "SystemEN"};

// Archivos de las subcarpetas vigiladas que no están en `listados` ni son temporales de
// descarga (acaban en `sufijo_temporal`), ordenados por bytes. Nunca falla: lo que no se puede
// listar se omite.
std::vector<std::string> archivos_sobrantes(const std::filesystem::path& carpeta,
                                            const std::unordered_set<std::string_view>& listados);

}  // namespace tavoki
