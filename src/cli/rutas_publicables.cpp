#include "cli/rutas_publicables.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>

#include "actualizador/nombre_valido.hpp"
#include "plataforma/minusculas.hpp"

namespace tavoki {
namespace {

// Los que se nombran; del resto sólo se dice cuántos son.
constexpr std::size_t nombrados = 10;

constexpr std::string_view sin_mayusculas = " (letter case does not count there)";

// El path como lo ve Windows para compararlo: sin segmentos vacíos ni ".", en minúsculas y
// con "/", más la clave de cada carpeta que lo contiene.
struct Clave {
    std::string archivo;
    std::vector<std::string> carpetas;
};

Clave clave_windows(std::string_view path) {
    Clave clave;
    cada_segmento(path, Separadores::barra_y_barra_invertida, [&](std::string_view segmento, bool) {
        if (segmento.empty() || segmento == ".") return true;
        if (!clave.archivo.empty()) {
            clave.carpetas.push_back(clave.archivo);
            clave.archivo += '/';
        }
        clave.archivo += minusculas(segmento);
        return true;
    });
    return clave;
}

// Los caracteres de control, escritos: un salto de línea en un nombre partiría el mensaje.
std::string mostrable(std::string_view path) {
    std::string texto;
    for (char c : path) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escrito[8];
            std::snprintf(escrito, sizeof escrito, "\\x%02X", static_cast<unsigned>(byte));
            texto += escrito;
        } else {
            texto += c;
        }
    }
    return texto;
}

// Si dos paths sólo se distinguen por "/" y "\": entonces no es cosa de mayúsculas.
bool mismos_segmentos(std::string_view a, std::string_view b) {
    auto barra = [](char c) { return c == '\\' ? '/' : c; };
    return std::ranges::equal(a, b, {}, barra, barra);
}

// Por qué Windows confundiría `path` con uno anterior de la lista; registra sus claves.
class Parejas {
  public:
    std::optional<std::string> rechazo(const std::string& path) {
        auto clave = clave_windows(path);
        std::optional<std::string> motivo;
        std::string_view otro;
        if (auto mismo = archivos_.find(clave.archivo); mismo != archivos_.end()) {
            otro = mismo->second;
            motivo = "Windows takes it for the same file as " + mostrable(otro);
        } else if (auto dentro = carpetas_.find(clave.archivo); dentro != carpetas_.end()) {
            otro = dentro->second;
            motivo = "Windows takes it for the folder that holds " + mostrable(otro);
        }
        for (const auto& carpeta : clave.carpetas) {
            auto archivo = archivos_.find(carpeta);
            if (motivo || archivo == archivos_.end()) continue;
            otro = archivo->second;
            motivo = "Windows takes the file " + mostrable(otro) + " for its folder";
        }
        if (motivo) {
            auto prefijo = std::min(otro.size(), path.size());
            bool por_separadores =
                mismos_segmentos(otro.substr(0, prefijo), path.substr(0, prefijo));
            return *motivo + std::string(por_separadores ? "" : sin_mayusculas);
        }
        archivos_.emplace(std::move(clave.archivo), path);
        for (auto& carpeta : clave.carpetas) carpetas_.emplace(std::move(carpeta), path);
        return std::nullopt;
    }

  private:
    std::map<std::string, std::string> archivos_;
    std::map<std::string, std::string> carpetas_;
};

}  // namespace

std::expected<void, std::string> comprobar_publicables(const std::vector<std::string>& paths) {
    Parejas parejas;
    std::vector<std::string> lineas;
    for (const auto& path : paths) {
        std::optional<std::string> motivo;
        if (auto lanzador = rechazo_del_lanzador(path, Separadores::barra_y_barra_invertida))
            motivo = std::string(*lanzador);
        else
            motivo = rechazo_de_windows(path);
        if (!motivo) motivo = parejas.rechazo(path);
        if (motivo) lineas.push_back("  " + mostrable(path) + ": " + *motivo + "\n");
    }
    if (lineas.empty()) return {};
    std::string texto = "cannot publish " + std::to_string(lineas.size()) +
                        (lineas.size() == 1 ? " path that players' launchers cannot install:\n"
                                            : " paths that players' launchers cannot install:\n");
    for (std::size_t i = 0; i < lineas.size() && i < nombrados; ++i) texto += lineas[i];
    if (lineas.size() > nombrados)
        texto += "  and " + std::to_string(lineas.size() - nombrados) + " more\n";
    texto.pop_back();  // quien lo escribe pone el último salto, como con los demás errores
    return std::unexpected(std::move(texto));
}

}  // namespace tavoki
