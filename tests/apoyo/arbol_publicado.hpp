#pragma once
// Lo que `publish` deja en OUT, leído como lo leerá un lanzador: cada archivo reconstruido sólo
// de su índice y su objeto, y una foto de la carpeta para ver qué cambió.
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "actualizador/troceado/codec_trozo.hpp"
#include "actualizador/troceado/indice_troceado.hpp"
#include "actualizador/troceado/rangos_objeto.hpp"
#include "apoyo/carpeta_temporal.hpp"

namespace tavoki::prueba {

inline std::string leer_binario(const std::filesystem::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), {}};
}

inline std::filesystem::path ruta_publicada(const std::filesystem::path& arbol,
                                            const std::string& digest, const std::string& ext) {
    return arbol / "objects" / digest.substr(0, 2) / (digest + "." + ext);
}

inline std::span<const unsigned char> bytes_de(const std::string& texto) {
    return {reinterpret_cast<const unsigned char*>(texto.data()), texto.size()};
}

// El índice de una entrada del manifiesto, comprobado contra su nombre y su tamaño.
inline std::expected<IndiceTroceado, std::string> indice_publicado(
    const std::filesystem::path& arbol, const nlohmann::json& entrada) {
    if (!entrada.contains("index") || !entrada.contains("object"))
        return std::unexpected("no index or object in " + entrada.dump());
    const auto nombre = entrada["index"].get<std::string>();
    const auto bytes = leer_binario(ruta_publicada(arbol, nombre, "idx"));
    if (sha256_hex(bytes) != nombre) return std::unexpected("the index is not named by its digest");
    auto indice = leer_indice(bytes_de(bytes));
    if (!indice) return std::unexpected(indice.error());
    if (indice->tamano_archivo != entrada["size"].get<std::uint64_t>())
        return std::unexpected(std::string("the index is not of the file's size"));
    return indice;
}

// El archivo que dan el índice y el objeto de `entrada`, trozo a trozo con el decodificador del
// lanzador; el error dice qué no casa.
inline std::expected<std::string, std::string> reconstruir(const std::filesystem::path& arbol,
                                                           const nlohmann::json& entrada) {
    auto indice = indice_publicado(arbol, entrada);
    if (!indice) return std::unexpected(indice.error());
    const auto nombre = entrada["object"].get<std::string>();
    const auto objeto = leer_binario(ruta_publicada(arbol, nombre, "zst"));
    if (sha256_hex(objeto) != nombre)
        return std::unexpected(std::string("the object is not named by its digest"));
    if (objeto.size() != indice->tamano_objeto)
        return std::unexpected(std::string("the object is not of the index's size"));
    const auto inicios = inicios_en_objeto(*indice);
    std::string archivo(indice->tamano_archivo, '\0');
    std::uint64_t claro = 0;
    DescompresorTrozos descompresor;
    for (std::size_t i = 0; i < indice->trozos.size(); ++i) {
        const auto& trozo = indice->trozos[i];
        auto marco = bytes_de(objeto).subspan(inicios[i], trozo.largo_comprimido);
        std::span destino(reinterpret_cast<unsigned char*>(archivo.data()) + claro,
                          trozo.largo_claro);
        if (auto hecho = descompresor.descomprimir(i, trozo, marco, destino); !hecho)
            return std::unexpected(hecho.error());
        claro += trozo.largo_claro;
    }
    return archivo;
}

// Cada archivo y carpeta bajo `carpeta`: de un archivo su contenido y su hora de modificación
// (reescrito con los mismos bytes, cambia de hora); de una carpeta, que está.
struct Huella {
    std::string contenido;
    std::filesystem::file_time_type hora;
    bool operator==(const Huella&) const = default;
};

inline std::map<std::string, Huella> fotografiar(const std::filesystem::path& carpeta) {
    std::map<std::string, Huella> foto;
    for (const auto& entrada : std::filesystem::recursive_directory_iterator(carpeta)) {
        auto relativa = entrada.path().lexically_relative(carpeta).generic_string();
        if (entrada.is_directory())
            foto[relativa] = {"<dir>", {}};
        else
            foto[relativa] = {leer_binario(entrada.path()), entrada.last_write_time()};
    }
    return foto;
}

}  // namespace tavoki::prueba
