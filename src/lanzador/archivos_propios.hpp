#pragma once
// Con clave del publicador, el lanzador se actualiza a sí mismo: sus archivos en uso (el
// ejecutable y, en Windows, el WebView2Loader.dll cargado) se comprueban como cualquier otro y
// se sustituyen apartándolos. Sin clave, la entrada con su nombre se cuenta sin mirarla.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "actualizador/ajustes.hpp"
#include "plataforma/archivo_en_uso.hpp"

namespace tavoki {

struct ArchivoPropio {
    std::filesystem::path ruta;
    IdentidadArchivo identidad;
};

// Los archivos en uso tal como eran la primera vez que se piden, una vez por proceso: tras una
// sustitución el sistema ya da la ruta del apartado. Se piden antes de la primera
// actualización, con la ventana (y su cargador) ya en marcha.
const std::vector<ArchivoPropio>& archivos_propios();

// El nombre que la comprobación cuenta sin mirar: el propio sin clave, ninguno con ella.
std::optional<std::string> nombre_sin_mirar(const AjustesHttp& http);

// Los ajustes de una actualización: con clave, con los archivos en uso por sustituir.
AjustesMotor con_archivos_en_uso(AjustesMotor motor);

// Si una actualización de este proceso sustituyó alguno de sus archivos en uso.
bool archivos_propios_sustituidos();

// Al arrancar con clave: borra los apartados que dejaron sustituciones anteriores en la
// carpeta del ejecutable.
void limpiar_apartados_propios(const AjustesHttp& http);

}  // namespace tavoki
