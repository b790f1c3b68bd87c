/*
 * Remembers the identity of the files this process has loaded and uses it to tell the update
 * engine what is in use and, later, whether it was replaced. The publisher key switches the
 * behaviour: with it the files join the update, without it only the launcher's name is handed over
 * to be skipped.
 */
#include "lanzador/archivos_propios.hpp"

#include "actualizador/sustitucion_en_uso.hpp"
#include "lanzador/nombre_propio.hpp"
#include "plataforma/proceso.hpp"

namespace tavoki {

const std::vector<ArchivoPropio>& archivos_propios() {
    static const std::vector<ArchivoPropio> propios = [] {
        std::vector<ArchivoPropio> leidos;
        for (auto& ruta : archivos_cargados())
            if (auto identidad = identidad_archivo(ruta))
                leidos.push_back({std::move(ruta), *identidad});
        return leidos;
    }();
    return propios;
}

std::optional<std::string> nombre_sin_mirar(const AjustesHttp& http) {
    if (!http.clave_publicador.empty()) return std::nullopt;
    return nombre_propio();
}

AjustesMotor con_archivos_en_uso(AjustesMotor motor) {
    if (motor.http.clave_publicador.empty()) return motor;
    for (const auto& propio : archivos_propios()) motor.descarga.en_uso.push_back(propio.identidad);
    return motor;
}

bool archivos_propios_sustituidos() {
    // A path that no longer yields an identity also counts as replaced.
    for (const auto& propio : archivos_propios())
        if (identidad_archivo(propio.ruta) != propio.identidad) return true;
    return false;
}

void limpiar_apartados_propios(const AjustesHttp& http) {
    if (http.clave_publicador.empty()) return;
    if (auto ejecutable = ruta_ejecutable()) limpiar_apartados(ejecutable->parent_path());
}

}  // namespace tavoki
