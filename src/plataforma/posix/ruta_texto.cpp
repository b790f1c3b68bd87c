#include "plataforma/ruta_texto.hpp"

#include "plataforma/utf8.hpp"

namespace tavoki {

// Las rutas de Linux son bytes: el texto pasa tal cual.
std::filesystem::path ruta_desde_texto(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

std::string texto_desde_ruta(const std::filesystem::path& ruta) {
    return utf8_reparado(ruta.native());
}

void anadir_texto_de_nombre(std::string& texto, NombreSistema nombre) {
    anadir_utf8_reparado(texto, nombre);
}

}  // namespace tavoki
