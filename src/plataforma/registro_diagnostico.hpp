#pragma once
// El registro de diagnóstico del lanzador y de tavoki-patch: por qué falló algo, para quien da
// soporte. Un registro que no se puede escribir no cuesta nada: cada llamada sigue siendo
// válida y no hace nada. Nunca recibe material de claves, credenciales ni contenido de archivos.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tavoki {

enum class NivelRegistro { depuracion, info, aviso, error };

struct DestinoRegistro {
    std::optional<std::filesystem::path> archivo;  // nada: sin archivo
    bool consola = false;                          // copia de cada línea en el error estándar
    std::uint64_t tamano_maximo = std::uint64_t{1} << 20;  // al pasarlo, rota a un anterior
};

// Abre el registro (una vez por proceso, antes de los hilos). Devuelve si el archivo se abrió.
bool abrir_registro(const DestinoRegistro& destino);
void registrar(NivelRegistro nivel, std::string_view texto);
// Para no componer textos que nadie va a leer.
bool registro_activo();
// Lleva lo pendiente al archivo (las líneas salen en lotes).
void vaciar_registro();
// Lleva lo pendiente al archivo y lo cierra: antes de terminar el proceso sin destructores
// (std::_Exit), que se llevarían el último lote y dejarían en marcha el hilo que lo escribe.
void cerrar_registro();

inline void registrar_info(std::string_view texto) {
    registrar(NivelRegistro::info, texto);
}
inline void registrar_aviso(std::string_view texto) {
    registrar(NivelRegistro::aviso, texto);
}
inline void registrar_error(std::string_view texto) {
    registrar(NivelRegistro::error, texto);
}

}  // namespace tavoki
