#include "cli/publicar.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "actualizador/cache.hpp"
#include "actualizador/formatos_p256.hpp"
#include "actualizador/lector_manifiesto.hpp"
#include "actualizador/ruta_temporal.hpp"
#include "actualizador/version_aceptada.hpp"
#include "cli/claves_en_origen.hpp"
#include "cli/lectura_origen.hpp"
#include "cli/publicacion_troceada.hpp"
#include "cli/rutas_publicables.hpp"
#include "plataforma/archivo_escritura.hpp"
#include "plataforma/archivo_lectura.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/error_sistema.hpp"
#include "plataforma/ruta_texto.hpp"

namespace tavoki {
namespace fs = std::filesystem;
namespace {

using Hecho = std::expected<void, std::string>;

// Donde se preparan las copias antes de ponerlas en files/: en OUT, para que el renombrado
// no cambie de disco; el punto inicial lo deja fuera de lo que se suele servir.
constexpr const char* carpeta_preparacion = ".tavo-publish";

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
    if (relativa.has_parent_path()) return true;
    return nombre != nombre_cache && nombre != nombre_cache_temporal && nombre != nombre_version &&
           nombre != nombre_version_temporal;
}

bool dentro_de(const fs::path& ruta, const fs::path& carpeta) {
    std::error_code error;
    auto r = fs::weakly_canonical(ruta, error);
    auto c = fs::weakly_canonical(carpeta, error);
    if (error) return false;
    auto [fin_carpeta, _] = std::mismatch(c.begin(), c.end(), r.begin(), r.end());
    return fin_carpeta == c.end() || (std::next(fin_carpeta) == c.end() && fin_carpeta->empty());
}

// Escribe `texto` aparte, lo vuelca a disco y lo pone en su sitio de un renombrado: quien sirve
// el árbol nunca ve uno a medias, ni tras un corte de luz.
Hecho poner(const fs::path& destino, const std::string& nombre, const std::string& texto) {
    auto temporal = destino / (nombre + ".tmp");
    ArchivoEscritura archivo;
    auto escrito = archivo.abrir(temporal, Apertura::desde_cero);
    if (escrito) escrito = archivo.escribir(texto);
    if (escrito) escrito = archivo.volcar();
    if (escrito) escrito = archivo.terminar();
    if (!escrito) return std::unexpected("could not write " + nombre + ": " + escrito.error());
    auto puesto = renombrar_reemplazando(temporal, destino / nombre);
    if (!puesto) return std::unexpected(nombre + ": " + puesto.error().texto);
    return {};
}

// La firma antes que el manifiesto: quien vea el manifiesto nuevo ya encuentra su firma.
Hecho poner_manifiesto(const fs::path& destino, const std::string& texto,
                       const std::optional<std::string>& firma) {
    if (firma)
        if (auto puesta = poner(destino, "manifest.json.sig", *firma); !puesta) return puesta;
    return poner(destino, "manifest.json", texto);
}

// El manifiesto que OUT ya publica; nada si no hay ninguno o, sin firma, si no se lee (sin firma
// sólo dice qué objetos se pueden aprovechar).
std::expected<std::optional<Manifiesto>, std::string> manifiesto_publicado(const fs::path& destino,
                                                                           bool firmado = true) {
    auto ruta = destino / "manifest.json";
    std::error_code error;
    if (!fs::exists(ruta, error)) return std::nullopt;
    auto texto = leer_entero(ruta, std::numeric_limits<std::size_t>::max());
    if (!texto && !firmado) return std::nullopt;
    if (!texto) return std::unexpected(texto_desde_ruta(ruta) + ": " + texto.error());
    auto leido = leer_manifiesto(*texto);
    if (!leido && !firmado) return std::nullopt;
    if (!leido)
        return std::unexpected(texto_desde_ruta(ruta) +
                               " is not readable, so the next sequence is unknown; move it away "
                               "or publish to an empty folder");
    return std::move(*leido);
}

// La versión de un manifiesto que se firma tras `previo` (el publicado en OUT, si hay). La
// secuencia es la hora de firmar, o la anterior más uno si ésa no es menor: nunca vuelve atrás,
// aunque el reloj de esta máquina lo haga.
std::expected<VersionManifiesto, std::string> version_nueva(const std::optional<Manifiesto>& previo,
                                                            const std::string& canal,
                                                            std::optional<std::uint64_t> dias) {
    constexpr std::uint64_t dia = 86'400, maximo = std::numeric_limits<std::uint64_t>::max();
    auto ahora = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count());
    VersionManifiesto version{ahora, canal, std::nullopt};
    if (previo && previo->version.sequence) {
        if (*previo->version.sequence == maximo)
            return std::unexpected(std::string("the published sequence is at its maximum"));
        version.sequence = std::max(ahora, *previo->version.sequence + 1);
    }
    if (dias) {
        if (*dias > (maximo - ahora) / dia) return std::unexpected("--expires-in is too large");
        version.expires = ahora + *dias * dia;
    }
    return version;
}

// Firma el texto y prueba la firma con la mitad pública de la clave antes de escribir nada:
// una pareja que no casa se descubre aquí, no en los lanzadores.
std::expected<std::string, std::string> firma_probada(const ClavePrivadaP256& clave,
                                                      const std::string& texto) {
    auto firma = firmar_p256(clave, texto);
    if (!firma) return std::unexpected("could not sign the manifest: " + firma.error());
    if (!verificar_p256(clave.publica, texto, *firma))
        return std::unexpected(
            "could not sign the manifest: the key's private and public halves do not match");
    return escribir_firma(*firma);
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
    // Detrás de los de siempre, y sólo si están: sin ellos la entrada queda como siempre.
    if constexpr (std::is_same_v<Registro, ArchivoRemoto>) {
        if (registro.index) objeto["index"] = *registro.index;
        if (registro.object) objeto["object"] = *registro.object;
    }
    return objeto;
}

struct Copia {
    fs::path preparada;
    fs::path final;
};

// Copia el archivo a la preparación comprobando que lo copiado es lo que el manifiesto dice:
// un origen que cambia a mitad de publicación no sale.
Hecho preparar_copia(const fs::path& origen, const ArchivoRemoto& archivo, const Copia& copia) {
    ArchivoEscritura salida;
    if (auto abierta = salida.abrir(copia.preparada, Apertura::desde_cero); !abierta)
        return std::unexpected(archivo.path + ": " + abierta.error());
    auto leido =
        leer_origen(origen, [&](std::string_view trozo) { return salida.escribir(trozo); });
    if (!leido) return std::unexpected(archivo.path + ": " + leido.error());
    if (leido->digest != archivo.sha256 || leido->tamano != archivo.size)
        return std::unexpected(archivo.path +
                               " changed while it was being published; publish again");
    auto cerrada = salida.volcar();
    if (cerrada) cerrada = salida.terminar();
    if (!cerrada) return std::unexpected(archivo.path + ": " + cerrada.error());
    return {};
}

// Si files/<path> ya tiene esos bytes: no se reescribe, y una caché delante lo sigue teniendo
// por válido.
bool ya_publicado(const fs::path& ruta, const ArchivoRemoto& archivo) {
    std::error_code error;
    if (fs::file_size(ruta, error) != archivo.size || error) return false;
    auto leido = leer_origen(ruta);
    return leido && leido->digest == archivo.sha256;
}

}  // namespace

bool canal_valido(std::string_view canal) {
    return !canal.empty() && std::ranges::all_of(canal, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
}

std::string escribir_manifiesto(const Manifiesto& manifiesto) {
    auto arbol = arbol_de(manifiesto);
    // La versión va delante de la lista: un operador la ve con `head`. Sin firma no se escribe,
    // y el manifiesto queda byte a byte como siempre.
    const auto& version = manifiesto.version;
    if (version.sequence) {
        auto con_version = nlohmann::ordered_json::object();
        con_version["sequence"] = *version.sequence;
        if (version.channel) con_version["channel"] = *version.channel;
        if (version.expires) con_version["expires"] = *version.expires;
        con_version.update(arbol);
        arbol = std::move(con_version);
    }
    return arbol.dump(1) + "\n";
}

std::expected<Manifiesto, std::string> publicar(const fs::path& origen, const fs::path& destino,
                                                const std::optional<std::string>& generado,
                                                const std::optional<Firmado>& firmado,
                                                const AjustesTroceado& troceado,
                                                const std::vector<std::string>& claves_permitidas) {
    std::error_code error;
    if (troceado.nivel < nivel_minimo_trozos || troceado.nivel > nivel_maximo_trozos)
        return std::unexpected("the zstd level must be from " +
                               std::to_string(nivel_minimo_trozos) + " to " +
                               std::to_string(nivel_maximo_trozos));
    if (!fs::is_directory(origen, error))
        return std::unexpected("not a folder: " + texto_desde_ruta(origen));
    if (firmado && dentro_de(firmado->ruta, origen))
        return std::unexpected("the signing key " + texto_desde_ruta(firmado->ruta) +
                               " lies inside " + texto_desde_ruta(origen) +
                               ": keep it out of the client folder");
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

    std::vector<std::string> paths;
    for (const auto& relativa : relativas) {
        auto publicado = path_publicado(relativa);
        if (!publicado) return std::unexpected(publicado.error());
        paths.push_back(std::move(*publicado));
    }
    std::ranges::sort(paths);
    if (auto instalables = comprobar_publicables(paths); !instalables)
        return std::unexpected(instalables.error());
    if (auto permitidos = comprobar_permitidos(claves_permitidas, paths); !permitidos)
        return std::unexpected(permitidos.error());

    Manifiesto manifiesto;
    manifiesto.generated = generado.value_or(ahora_utc());
    std::string con_clave;  // un archivo por línea: todos de una vez
    auto clave_firma = firmado ? std::optional(firmado->clave.d) : std::nullopt;
    for (const auto& path : paths) {
        auto leido = leer_origen(origen / ruta_desde_texto(path), nullptr, clave_firma);
        if (!leido) return std::unexpected(path + ": " + leido.error());
        if (auto rechazo = rechazo_por_clave(path, *leido, claves_permitidas))
            con_clave += (con_clave.empty() ? "" : "\n") + *rechazo;
        manifiesto.files.push_back({path, leido->digest, leido->tamano});
    }
    if (!con_clave.empty()) return std::unexpected(con_clave);
    manifiesto.count = manifiesto.files.size();
    for (const auto& archivo : manifiesto.files) manifiesto.total_size += archivo.size;

    auto previo = manifiesto_publicado(destino, firmado.has_value());
    if (!previo) return std::unexpected(previo.error());
    if (firmado) {
        auto version = version_nueva(*previo, firmado->canal, firmado->dias_validez);
        if (!version) return std::unexpected(version.error());
        manifiesto.version = std::move(*version);
        // Una clave cuyas dos mitades no casan se descubre antes de tocar OUT.
        if (auto probada = firma_probada(firmado->clave, manifiesto.generated); !probada)
            return std::unexpected(probada.error());
    }

    // Desde aquí se toca OUT: primero, aparte, los objetos y las copias; luego todo a su sitio.
    auto preparacion = destino / carpeta_preparacion;
    fs::remove_all(preparacion, error);
    if (auto creada = crear_carpetas(preparacion); !creada)
        return std::unexpected("could not create " + texto_desde_ruta(preparacion) + ": " +
                               creada.error());
    auto fallo = [&](std::string mensaje) {
        fs::remove_all(preparacion, error);
        return std::unexpected(std::move(mensaje));
    };
    auto objetos =
        preparar_troceado(origen, destino, preparacion, manifiesto.files, *previo, troceado);
    if (!objetos) return fallo(objetos.error());
    auto texto = escribir_manifiesto(manifiesto);
    std::optional<std::string> firma;
    if (firmado) {
        auto probada = firma_probada(firmado->clave, texto);
        if (!probada) return fallo(probada.error());
        firma = std::move(*probada);
    }
    std::vector<Copia> copias;
    for (const auto& archivo : manifiesto.files) {
        auto final = destino / "files" / ruta_desde_texto(archivo.path);
        if (ya_publicado(final, archivo)) continue;
        Copia copia{preparacion / std::to_string(copias.size()), final};
        if (auto hecha = preparar_copia(origen / ruta_desde_texto(archivo.path), archivo, copia);
            !hecha)
            return fallo(hecha.error());
        copias.push_back(std::move(copia));
    }
    if (auto puestos = poner_objetos(*objetos); !puestos) return fallo(puestos.error());
    for (const auto& copia : copias) {
        auto carpeta = crear_carpetas(copia.final.parent_path());
        if (!carpeta)
            return std::unexpected(texto_desde_ruta(copia.final) + ": " + carpeta.error());
        if (auto puesta = renombrar_reemplazando(copia.preparada, copia.final); !puesta)
            return std::unexpected(texto_desde_ruta(copia.final) + ": " + puesta.error().texto);
    }
    fs::remove_all(preparacion, error);

    if (auto puesto = poner_manifiesto(destino, texto, firma); !puesto)
        return std::unexpected(puesto.error());
    return manifiesto;
}

std::expected<Manifiesto, std::string> refirmar(const fs::path& destino,
                                                const ClavePrivadaP256& clave,
                                                std::optional<std::uint64_t> dias_validez) {
    auto publicado = manifiesto_publicado(destino);
    if (!publicado) return std::unexpected(publicado.error());
    if (!*publicado) return std::unexpected("no manifest.json in " + texto_desde_ruta(destino));
    auto version =
        version_nueva(*publicado, (*publicado)->version.channel.value_or("live"), dias_validez);
    if (!version) return std::unexpected(version.error());
    auto manifiesto = std::move(**publicado);
    manifiesto.version = std::move(*version);
    auto texto = escribir_manifiesto(manifiesto);
    auto firma = firma_probada(clave, texto);
    if (!firma) return std::unexpected(firma.error());
    if (auto puesto = poner_manifiesto(destino, texto, *firma); !puesto)
        return std::unexpected(puesto.error());
    return manifiesto;
}

}  // namespace tavoki
