#include "cli/publicar.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "actualizador/cache.hpp"
#include "actualizador/carpeta.hpp"
#include "actualizador/formatos_p256.hpp"
#include "actualizador/ruta_temporal.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/error_sistema.hpp"
#include "plataforma/ruta_texto.hpp"

namespace tavoki {
namespace fs = std::filesystem;
namespace {

// Con el calendario de <chrono>: gmtime_r no existe en Windows.
std::string ahora_utc() {
    using namespace std::chrono;
    auto ahora = floor<seconds>(system_clock::now());
    auto dias = floor<days>(ahora);
    year_month_day fecha{dias};
    hh_mm_ss hora{ahora - dias};
    char texto[32];
    std::snprintf(texto, sizeof texto, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(fecha.year()),
                  unsigned(fecha.month()), unsigned(fecha.day()), int(hora.hours().count()),
                  int(hora.minutes().count()), int(hora.seconds().count()));
    return texto;
}

// El path del manifiesto: los segmentos en UTF-8 unidos por "/". Un nombre que no es Unicode
// válido (bytes sueltos en Linux, sustitutos sueltos en Windows) no vuelve igual del texto.
std::expected<std::string, std::string> path_publicado(const fs::path& relativa) {
    std::string path;
    bool valido = true;
    for (const auto& parte : relativa) {
        auto texto = texto_desde_ruta(parte);
        valido = valido && ruta_desde_texto(texto) == parte;
        path += (path.empty() ? "" : "/") + texto;
    }
    if (!valido) return std::unexpected("file name is not valid UTF-8: " + path);
    return path;
}

bool se_publica(const fs::path& relativa) {
    auto nombre = texto_desde_ruta(relativa.filename());
    if (nombre.ends_with(sufijo_temporal)) return false;
    bool en_la_raiz = !relativa.has_parent_path();
    return !(en_la_raiz && (nombre == nombre_cache || nombre == nombre_cache_temporal));
}

std::expected<void, std::string> escribir_entero(const fs::path& ruta, const std::string& texto) {
    std::ofstream salida(ruta, std::ios::binary | std::ios::trunc);
    salida.write(texto.data(), static_cast<std::streamsize>(texto.size()));
    salida.close();
    if (!salida) return std::unexpected("could not write " + texto_desde_ruta(ruta));
    return {};
}

// Un registro como árbol JSON, con las claves en el orden de su descripción.
template <ConDescripcion Registro>
nlohmann::ordered_json arbol_de(const Registro& registro) {
    auto objeto = nlohmann::ordered_json::object();
    por_cada_campo<Registro>([&](const auto& campo) {
        const auto& valor = registro.*campo.miembro;
        auto& destino = objeto[std::string(campo.clave)];
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(valor)>,
                                     std::vector<ArchivoRemoto>>) {
            destino = nlohmann::ordered_json::array();
            for (const auto& archivo : valor) destino.push_back(arbol_de(archivo));
        } else {
            destino = valor;
        }
    });
    return objeto;
}

}  // namespace

std::string escribir_manifiesto(const Manifiesto& manifiesto) {
    return arbol_de(manifiesto).dump(1) + "\n";
}

std::expected<Manifiesto, std::string> publicar(const fs::path& origen, const fs::path& destino,
                                                const std::optional<std::string>& generado,
                                                const std::optional<ClavePrivadaP256>& clave) {
    std::error_code error;
    if (!fs::is_directory(origen, error))
        return std::unexpected("not a folder: " + texto_desde_ruta(origen));
    auto destino_absoluto = fs::weakly_canonical(destino, error);

    std::vector<fs::path> relativas;
    for (auto it = fs::recursive_directory_iterator(origen, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // El árbol publicado puede estar dentro del origen: no se publica a sí mismo.
        if (it->is_directory(error) &&
            fs::weakly_canonical(it->path(), error) == destino_absoluto) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(error)) continue;
        auto relativa = it->path().lexically_relative(origen);
        if (se_publica(relativa)) relativas.push_back(relativa);
    }
    if (error)
        return std::unexpected("could not list " + texto_desde_ruta(origen) + ": " +
                               texto_error_so(error));

    Manifiesto manifiesto;
    manifiesto.generated = generado.value_or(ahora_utc());
    for (const auto& relativa : relativas) {
        auto publicado = path_publicado(relativa);
        if (!publicado) return std::unexpected(publicado.error());
        const auto& path = *publicado;
        auto digest = digest_archivo(origen / relativa);
        if (!digest) return std::unexpected(path + ": " + digest.error());
        auto estado = estado_archivo(origen / relativa);
        if (!estado) return std::unexpected(path + ": " + estado.error());
        manifiesto.files.push_back({path, *digest, estado->tamano});
    }
    std::ranges::sort(manifiesto.files, {}, &ArchivoRemoto::path);
    manifiesto.count = manifiesto.files.size();
    for (const auto& archivo : manifiesto.files) manifiesto.total_size += archivo.size;

    for (const auto& archivo : manifiesto.files) {
        auto copia = destino / "files" / ruta_desde_texto(archivo.path);
        fs::create_directories(copia.parent_path(), error);
        if (!error)
            fs::copy_file(origen / ruta_desde_texto(archivo.path), copia,
                          fs::copy_options::overwrite_existing, error);
        if (error) return std::unexpected(archivo.path + ": " + texto_error_so(error));
    }

    // Cada archivo se escribe aparte y se pone en su sitio de un renombrado: quien sirve el
    // árbol nunca ve uno a medias.
    auto poner = [&](const std::string& nombre,
                     const std::string& texto) -> std::expected<void, std::string> {
        auto temporal = destino / (nombre + ".tmp");
        if (auto escrito = escribir_entero(temporal, texto); !escrito)
            return std::unexpected(escrito.error());
        auto puesto = renombrar_reemplazando(temporal, destino / nombre);
        if (!puesto) return std::unexpected(nombre + ": " + puesto.error().texto);
        return {};
    };
    auto texto = escribir_manifiesto(manifiesto);
    if (clave) {
        auto firma = firmar_p256(*clave, texto);
        if (!firma) return std::unexpected("could not sign the manifest: " + firma.error());
        if (auto puesta = poner("manifest.json.sig", escribir_firma(*firma)); !puesta)
            return std::unexpected(puesta.error());
    }
    if (auto puesto = poner("manifest.json", texto); !puesto)
        return std::unexpected(puesto.error());
    return manifiesto;
}

}  // namespace tavoki
