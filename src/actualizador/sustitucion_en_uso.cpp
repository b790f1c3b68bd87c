/*
 * Puts a verified download in its final place, even when the file there is in use.
 * colocar_verificado picks the way: a plain replacing rename, or sustituir_en_uso, which moves the
 * old file to the name made by ruta_apartada and then renames the new one in. es_apartado
 * recognises those names, and limpiar_apartados uses it to delete the leftovers. The maker and the
 * recogniser of names must change together.
 */
#include "actualizador/sustitucion_en_uso.hpp"

#include <algorithm>
#include <cstdio>
#include <random>

#include "plataforma/listado_carpeta.hpp"
#include "plataforma/ruta_texto.hpp"

namespace tavoki {
namespace {

// Must agree with the width in the "%016llx" format: 64 bits are 16 hexadecimal digits.
constexpr std::size_t cifras_unicas = 16;

std::string prefijo_apartado(const std::filesystem::path& ruta) {
    return "." + texto_desde_ruta(ruta.filename()) + ".";
}

}  // namespace

std::filesystem::path ruta_apartada(const std::filesystem::path& ruta) {
    std::random_device azar;
    // Each draw gives 32 bits, so two are joined to fill the 64 of the number.
    auto numero = (std::uint64_t(azar()) << 32) | azar();
    char cifras[cifras_unicas + 1];
    std::snprintf(cifras, sizeof cifras, "%016llx", static_cast<unsigned long long>(numero));
    return ruta.parent_path() /
           ruta_desde_texto(prefijo_apartado(ruta) + cifras + std::string(sufijo_apartado));
}

// For ".a.0123456789abcdef.tavo-old" the suffix goes first; the last dot is then at 2 in 19
// characters, and 19 - 2 - 1 = 16 digits. A dot at 0 would mean that no original name comes before
// the digits.
bool es_apartado(std::string_view nombre) {
    if (!nombre.starts_with('.') || !nombre.ends_with(sufijo_apartado)) return false;
    nombre.remove_suffix(sufijo_apartado.size());
    auto punto = nombre.rfind('.');
    if (punto == nombre.npos || punto == 0 || nombre.size() - punto - 1 != cifras_unicas)
        return false;
    return std::ranges::all_of(nombre.substr(punto + 1), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

std::expected<void, ErrorRenombrado> sustituir_en_uso(const std::filesystem::path& temporal,
                                                      const std::filesystem::path& destino,
                                                      const std::filesystem::path& apartado) {
    // If this first rename fails, nothing has moved yet and the error goes straight back.
    if (auto apartado_ya = renombrar_sin_reemplazar(destino, apartado); !apartado_ya)
        return apartado_ya;
    std::expected<void, ErrorRenombrado> puesto;
    // The permissions are read from apartado because the old file already has that name, and they
    // are set before the rename so that the new file appears with them.
    if (auto copiados = copiar_permisos(apartado, temporal); !copiados)
        puesto = std::unexpected(ErrorRenombrado{false, copiados.error()});
    else
        puesto = renombrar_sin_reemplazar(temporal, destino);
    if (!puesto) {
        // Vuelve al nombre que acaba de quedar libre; el fallo que se da es el primero.
        (void)renombrar_sin_reemplazar(apartado, destino);
        return puesto;
    }
    ocultar_archivo(apartado);
    return {};
}

std::expected<void, ErrorRenombrado> colocar_verificado(
    const std::filesystem::path& temporal, const std::filesystem::path& destino,
    const std::vector<IdentidadArchivo>& en_uso) {
    // With an empty list the identity is not even looked up. If it cannot be obtained, for
    // instance because destino does not exist yet, the plain rename is used.
    if (!en_uso.empty())
        if (auto identidad = identidad_archivo(destino);
            identidad && std::ranges::find(en_uso, *identidad) != en_uso.end())
            return sustituir_en_uso(temporal, destino, ruta_apartada(destino));
    return renombrar_reemplazando(temporal, destino);
}

void limpiar_apartados(const std::filesystem::path& carpeta) {
    struct Apartados final : VisitaCarpeta {
        std::vector<std::filesystem::path> nombres;
        bool entrar(const IdentidadCarpeta&) override { return true; }
        void nombre(NombreSistema nombre, bool es_carpeta) override {
            std::filesystem::path ruta(nombre);
            if (!es_carpeta && es_apartado(texto_desde_ruta(ruta))) nombres.push_back(ruta);
        }
    } apartados;
    // The names are gathered first and deleted afterwards, so the folder does not change while it
    // is being listed.
    if (!listar_carpeta(carpeta, apartados)) return;
    // Uno aún cargado no se deja borrar: se queda para otro arranque.
    for (const auto& nombre : apartados.nombres) (void)borrar_archivo(carpeta / nombre);
}

}  // namespace tavoki
