#include "actualizador/carpetas_destino.hpp"

#include <algorithm>

#include "actualizador/ruta_temporal.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/listado_carpeta.hpp"

namespace tavoki {
namespace {

using Nombre = std::filesystem::path::string_type;

constexpr std::size_t cifras_prefijo = 8;

Nombre sufijo() {
    return std::filesystem::path(std::string(sufijo_temporal)).native();
}

// Los archivos de la carpeta con la forma "{antes}XXXXXXXX.part", por su {antes}.
class BuscaTemporales final : public VisitaCarpeta {
  public:
    explicit BuscaTemporales(std::unordered_map<Nombre, std::vector<Nombre>>& temporales)
        : temporales_(temporales), sufijo_(sufijo()) {}

    bool entrar(const IdentidadCarpeta&) override { return true; }

    void nombre(NombreSistema nombre, bool es_carpeta) override {
        if (es_carpeta || nombre.size() < cifras_prefijo + sufijo_.size()) return;
        if (!nombre.ends_with(sufijo_)) return;
        auto antes = nombre.size() - sufijo_.size() - cifras_prefijo;
        auto hexadecimal = [](auto c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
        if (!std::ranges::all_of(nombre.substr(antes, cifras_prefijo), hexadecimal)) return;
        temporales_[Nombre(nombre.substr(0, antes))].emplace_back(nombre);
    }

  private:
    std::unordered_map<Nombre, std::vector<Nombre>>& temporales_;
    Nombre sufijo_;
};

}  // namespace

std::expected<void, std::string> CarpetasDestino::preparar(const std::filesystem::path& destino,
                                                           const std::filesystem::path& actual) {
    if (!destino.has_parent_path()) return {};
    auto carpeta = destino.parent_path();
    std::lock_guard guarda(cerrojo_);
    auto encontrada = carpetas_.find(carpeta.native());
    if (encontrada == carpetas_.end()) {
        if (auto hecho = crear_carpetas(carpeta); !hecho) return hecho;
        Temporales temporales;
        BuscaTemporales busca(temporales);
        // Una carpeta que no se puede listar se recuerda igual, sin temporales: la descarga
        // sigue como si no hubiera ninguno.
        (void)listar_carpeta(carpeta, busca);
        encontrada = carpetas_.emplace(carpeta.native(), std::move(temporales)).first;
    }
    // El molde: el nombre de un temporal con un prefijo de digest vacío, sin su sufijo.
    Nombre molde = ruta_temporal(destino, "").filename().native();
    molde.resize(molde.size() - sufijo().size());
    auto suyos = encontrada->second.find(molde);
    if (suyos == encontrada->second.end()) return {};
    for (const auto& nombre : suyos->second)
        if (nombre != actual.filename().native()) (void)borrar_archivo(carpeta / nombre);
    encontrada->second.erase(suyos);
    return {};
}

}  // namespace tavoki
