/*
 * Produces the chunk index and the compressed object of each file of a patch and puts them under
 * OUT. `preparar_troceado` reuses what OUT already holds, cuts the remaining contents on several
 * threads into a preparation folder, fills `index` and `object` of each entry and returns a list
 * of moves. `poner_objetos` carries out that list afterwards, so until then this code has changed
 * nothing in OUT. Contents are matched by digest and size, not by path.
 */
#include "cli/publicacion_troceada.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "actualizador/hexadecimal.hpp"
#include "actualizador/troceado/indice_troceado.hpp"
#include "cli/reparto_hilos.hpp"
#include "cli/troceo_archivo.hpp"
#include "plataforma/archivo_lectura.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/registro_diagnostico.hpp"
#include "plataforma/ruta_texto.hpp"
#include "plataforma/sha256.hpp"

namespace tavoki {
namespace fs = std::filesystem;
namespace {

using Contenido = std::pair<std::string, std::uint64_t>;  // sha256 y tamaño del archivo

Contenido contenido_de(const ArchivoRemoto& archivo) {
    return {archivo.sha256, archivo.size};
}

// Si el índice y el objeto que `previo` nombra siguen en OUT para un archivo de `tamano`
// bytes: el índice entero (es pequeño) con su digest y sus tamaños, el objeto por su tamaño.
bool sigue_en_destino(const fs::path& destino, const ArchivoRemoto& previo, std::uint64_t tamano) {
    // Upper limit for reading the index: the header plus one record per possible chunk. With a
    // minimum of 1,000 bytes, a file of 2,500 allows 2500 / 1000 + 1 = 3 records.
    const auto maximo =
        cabecera_indice + bytes_por_trozo * (tamano / parametros_troceado.minimo + 1);
    // `index` and `object` are dereferenced without a check; `publicados_antes` lets through only
    // entries that have both.
    auto texto = leer_entero(ruta_objeto(destino, *previo.index, "idx"), maximo);
    if (!texto) return false;
    std::span bytes(reinterpret_cast<const unsigned char*>(texto->data()), texto->size());
    Sha256 sha;
    sha.anadir(bytes);
    auto digest = sha.terminar();
    // The index is stored under its own digest, so a damaged or replaced one does not match here
    // and the file is cut again.
    if (!digest || hexadecimal(*digest) != *previo.index) return false;
    auto indice = leer_indice(bytes);
    if (!indice || indice->tamano_archivo != tamano) return false;
    std::error_code error;
    auto objeto = fs::file_size(ruta_objeto(destino, *previo.object, "zst"), error);
    return !error && objeto == indice->tamano_objeto;
}

// Lo que ya publicaba OUT, por contenido: un archivo movido o renombrado también se aprovecha.
std::map<Contenido, const ArchivoRemoto*> publicados_antes(
    const std::optional<Manifiesto>& previo) {
    // The pointers lead into `previo->files`, so the manifest must stay alive and unmodified while
    // the map is used. When several files share a content, `emplace` keeps the first.
    std::map<Contenido, const ArchivoRemoto*> publicados;
    if (!previo) return publicados;
    for (const auto& archivo : previo->files)
        if (archivo.index && archivo.object) publicados.emplace(contenido_de(archivo), &archivo);
    return publicados;
}

// Split of the work. Jobs are numbered by their position in `por_cortar`, which is not the
// position of the file in `archivos`; mixing the two would give a file the index of another.
struct Reparto {
    std::vector<std::size_t> por_cortar;                      // posiciones en `archivos`
    std::vector<std::pair<std::size_t, std::size_t>> copias;  // [archivo, el igual que se corta]
};

}  // namespace

// Objects are spread over folders named after the first two digits of the digest: "3fa9c1" with
// extension "idx" gives objects/3f/3fa9c1.idx.
fs::path ruta_objeto(const fs::path& destino, std::string_view digest, std::string_view extension) {
    auto nombre = std::string(digest) + "." + std::string(extension);
    return destino / "objects" / ruta_desde_texto(std::string(digest.substr(0, 2))) /
           ruta_desde_texto(nombre);
}

std::expected<std::vector<ObjetoPreparado>, std::string> preparar_troceado(
    const fs::path& origen, const fs::path& destino, const fs::path& preparacion,
    std::vector<ArchivoRemoto>& archivos, const std::optional<Manifiesto>& previo,
    const AjustesTroceado& ajustes) {
    // Cada contenido se corta una vez: lo ya publicado se toma de OUT, y un archivo igual a otro
    // de este parche toma lo de aquél.
    auto publicados = publicados_antes(previo);
    // For each content to be cut, the position in `archivos` of the first file that has it.
    std::map<Contenido, std::size_t> cortados;
    Reparto reparto;
    AvanceTroceado total;
    for (std::size_t i = 0; i < archivos.size(); ++i) {
        auto& archivo = archivos[i];
        auto contenido = contenido_de(archivo);
        // Reuse from OUT is tried first. If the published index or object is gone or does not
        // match, the file falls through to the other two branches like a new one.
        if (auto it = publicados.find(contenido);
            it != publicados.end() && sigue_en_destino(destino, *it->second, archivo.size)) {
            archivo.index = it->second->index;
            archivo.object = it->second->object;
        } else if (auto igual = cortados.find(contenido); igual != cortados.end()) {
            reparto.copias.emplace_back(i, igual->second);
        } else {
            cortados.emplace(contenido, i);
            reparto.por_cortar.push_back(i);
            // Adds up only what will be cut, so that `bytes_hechos` is measured against the same
            // set of files.
            total.bytes += archivo.size;
        }
    }
    total.archivos = reparto.por_cortar.size();
    // Con -v: lo que cuesta esta publicación, y si una republicación aprovechó lo publicado.
    if (registro_activo())
        registrar_info("publish: chunking " + std::to_string(total.archivos) + " of " +
                       std::to_string(archivos.size()) + " files (" + std::to_string(total.bytes) +
                       " bytes) at zstd level " + std::to_string(ajustes.nivel) + ", " +
                       std::to_string(reparto.copias.size()) + " equal to another file");

    auto carpeta = preparacion / "objects";
    if (auto creada = crear_carpetas(carpeta); !creada)
        return std::unexpected("could not create " + texto_desde_ruta(carpeta) + ": " +
                               creada.error());
    // Never more threads than files to cut, and never zero: 8 threads for 3 files become 3, and
    // for no files 1. A setting of 0 means as many as the machine offers.
    const unsigned hilos = std::max<std::size_t>(
        1, std::min<std::size_t>(ajustes.hilos ? ajustes.hilos : hilos_de_la_maquina(),
                                 reparto.por_cortar.size()));
    // One compressor per thread, picked by thread number in `cortar`, so two jobs running at once
    // do not share one.
    std::vector<std::unique_ptr<CompresorTrozos>> compresores;
    for (unsigned h = 0; h < hilos; ++h)
        compresores.push_back(std::make_unique<CompresorTrozos>(ajustes.nivel));
    // Sized beforehand: each job writes only its own slot, so the threads need no lock and the
    // vector does not move while they run.
    std::vector<ArchivoTroceadoEscrito> escritos(reparto.por_cortar.size());
    std::atomic<std::uint64_t> archivos_hechos{0}, bytes_hechos{0};

    // Runs on the worker threads. It only reads `archivos`; the new digests go to `escritos` and
    // are copied over once the threads are done.
    auto cortar = [&](std::size_t trabajo, unsigned hilo) -> std::expected<void, std::string> {
        const auto& archivo = archivos[reparto.por_cortar[trabajo]];
        // The digests that name the final files are known only after cutting, so the job number
        // serves as the name meanwhile. The loop that builds `preparados` forms the same names
        // again.
        auto nombre = std::to_string(trabajo);
        auto escrito = trocear_archivo(origen / ruta_desde_texto(archivo.path), archivo.sha256,
                                       archivo.size, carpeta / (nombre + ".zst"),
                                       carpeta / (nombre + ".idx"), *compresores[hilo],
                                       [&](std::uint64_t bytes) { bytes_hechos += bytes; });
        if (!escrito) return std::unexpected(archivo.path + ": " + escrito.error());
        escritos[trabajo] = std::move(*escrito);
        ++archivos_hechos;
        return {};
    };
    auto avisar = [&] {
        if (!ajustes.al_avanzar) return;
        // Starts from a copy of the fixed totals and adds the counters. They are read one after
        // the other while jobs go on, so the two may belong to slightly different moments.
        auto avance = total;
        avance.archivos_hechos = archivos_hechos;
        avance.bytes_hechos = bytes_hechos;
        ajustes.al_avanzar(avance);
    };
    auto hecho =
        repartir(reparto.por_cortar.size(), hilos, cortar, avisar, std::chrono::seconds(1));
    // On failure the new digests have not been copied to `archivos`, but entries reused from OUT
    // are already filled, so the caller should not use the list.
    if (!hecho) return std::unexpected(hecho.error());

    std::vector<ObjetoPreparado> preparados;
    for (std::size_t trabajo = 0; trabajo < escritos.size(); ++trabajo) {
        auto& archivo = archivos[reparto.por_cortar[trabajo]];
        const auto& escrito = escritos[trabajo];
        archivo.index = escrito.indice;
        archivo.object = escrito.objeto;
        auto nombre = std::to_string(trabajo);
        preparados.push_back(
            {carpeta / (nombre + ".zst"), ruta_objeto(destino, escrito.objeto, "zst")});
        preparados.push_back(
            {carpeta / (nombre + ".idx"), ruta_objeto(destino, escrito.indice, "idx")});
    }
    // Has to follow the loop above, which is where the originals receive their digests. Here
    // `original` is a position in `archivos`, not a job number.
    for (auto [copia, original] : reparto.copias) {
        archivos[copia].index = archivos[original].index;
        archivos[copia].object = archivos[original].object;
    }
    return preparados;
}

// Moves the prepared files to their final names. There is no undo: if one move fails, the earlier
// ones stay in place and the message names the path that failed.
std::expected<void, std::string> poner_objetos(const std::vector<ObjetoPreparado>& preparados) {
    std::set<fs::path> carpetas;
    for (const auto& objeto : preparados) carpetas.insert(objeto.final.parent_path());
    // Lo que impide una carpeta se ve antes de crear ninguna.
    for (const auto& carpeta : carpetas) {
        std::error_code error;
        if (fs::exists(carpeta, error) && !fs::is_directory(carpeta, error))
            return std::unexpected(texto_desde_ruta(carpeta) + " is not a folder");
    }
    for (const auto& carpeta : carpetas)
        if (auto creada = crear_carpetas(carpeta); !creada)
            return std::unexpected(texto_desde_ruta(carpeta) + ": " + creada.error());
    for (const auto& objeto : preparados) {
        std::error_code error;
        auto ya = fs::file_size(objeto.final, error);
        // An object of the same name and size is left as it is, and the prepared file stays in its
        // folder. A different size, such as that of a truncated copy, leads to replacement.
        // `error` is tested again because the second `file_size` call overwrites it.
        if (!error && ya == fs::file_size(objeto.preparado, error) && !error) continue;
        if (auto puesto = renombrar_reemplazando(objeto.preparado, objeto.final); !puesto)
            return std::unexpected(texto_desde_ruta(objeto.final) + ": " + puesto.error().texto);
    }
    return {};
}

}  // namespace tavoki
