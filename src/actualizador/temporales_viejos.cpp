/*
 * Deletes the partial downloads of one file that belong to other digests. It asks ruta_temporal
 * for the name with an empty digest, splits it where the eight digits would go, and has
 * BuscaTemporales collect the names in the folder that fit both halves. Deletion comes after the
 * listing has ended.
 */
#include "actualizador/temporales_viejos.hpp"

#include <algorithm>
#include <vector>

#include "actualizador/ruta_temporal.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/listado_carpeta.hpp"

namespace tavoki {
namespace {

using Nombre = std::filesystem::path::string_type;

// Los nombres de archivo de la carpeta con la forma "{antes}XXXXXXXX{despues}".
class BuscaTemporales final : public VisitaCarpeta {
  public:
    BuscaTemporales(Nombre antes, Nombre despues, Nombre actual)
        : antes_(std::move(antes)), despues_(std::move(despues)), actual_(std::move(actual)) {}

    bool entrar(const IdentidadCarpeta&) override { return true; }

    void nombre(NombreSistema nombre, bool es_carpeta) override {
        if (es_carpeta || nombre == actual_) return;
        // The exact length is checked first: it keeps the two halves from overlapping and leaves
        // just eight characters between them for substr.
        if (nombre.size() != antes_.size() + 8 + despues_.size()) return;
        if (!nombre.starts_with(antes_) || !nombre.ends_with(despues_)) return;
        auto prefijo = nombre.substr(antes_.size(), 8);
        auto hexadecimal = [](auto c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
        if (std::ranges::all_of(prefijo, hexadecimal)) viejos.emplace_back(nombre);
    }

    std::vector<Nombre> viejos;

  private:
    Nombre antes_, despues_, actual_;
};

}  // namespace

void borrar_temporales_viejos(const std::filesystem::path& destino,
                              const std::filesystem::path& actual) {
    // El molde: el nombre de un temporal con un prefijo de digest vacío, partido donde iría.
    Nombre molde = ruta_temporal(destino, "").filename().native();
    auto sufijo = std::filesystem::path(std::string(sufijo_temporal)).native();
    if (molde.size() < sufijo.size()) return;
    // For "pack.dat" the mould is "pack.dat..part"; without ".part" it leaves "pack.dat.". So
    // "pack.dat.0a1b2c3d.part" fits, with 9 + 8 + 5 = 22 characters, unless it is the current one.
    BuscaTemporales busca(molde.substr(0, molde.size() - sufijo.size()), sufijo,
                          actual.filename().native());
    auto carpeta = destino.parent_path();
    if (!listar_carpeta(carpeta, busca)) return;
    for (const auto& nombre : busca.viejos) (void)borrar_archivo(carpeta / nombre);
}

}  // namespace tavoki
