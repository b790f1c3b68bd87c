#include "apoyo/guion_rutas.hpp"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace tavoki::prueba {

namespace {

std::string decodificar_porcentajes(std::string_view texto) {
    std::string salida;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '%' && i + 2 < texto.size() &&
            std::isxdigit(static_cast<unsigned char>(texto[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(texto[i + 2]))) {
            salida.push_back(
                static_cast<char>(std::stoi(std::string(texto.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            salida.push_back(texto[i]);
        }
    }
    return salida;
}

}  // namespace

Guion guion_de_rutas(std::map<std::string, std::string> rutas) {
    return [rutas = std::move(rutas)](const PeticionRecibida& p) {
        RespuestaGuionada r;
        auto encontrada = rutas.find(p.ruta);
        if (encontrada == rutas.end()) encontrada = rutas.find(decodificar_porcentajes(p.ruta));
        if (encontrada == rutas.end()) {
            r.codigo = 404;
            r.cabeceras = {{"Content-Type", "text/html"}};
            r.cuerpo = "<html><body><h1>404 Not Found</h1></body></html>";
            return r;
        }
        const std::string& cuerpo = encontrada->second;
        auto rango = p.cabeceras.find("range");
        if (rango == p.cabeceras.end() || !rango->second.starts_with("bytes=") ||
            !rango->second.ends_with("-")) {
            r.cuerpo = cuerpo;
            return r;
        }
        std::uint64_t desde = 0;
        const std::string& valor = rango->second;
        std::from_chars(valor.data() + 6, valor.data() + valor.size() - 1, desde);
        if (desde >= cuerpo.size()) {
            r.codigo = 416;
            r.cabeceras = {{"Content-Range", "bytes */" + std::to_string(cuerpo.size())}};
            return r;
        }
        r.codigo = 206;
        r.cabeceras = {{"Content-Range", "bytes " + std::to_string(desde) + "-" +
                                             std::to_string(cuerpo.size() - 1) + "/" +
                                             std::to_string(cuerpo.size())}};
        r.cuerpo = cuerpo.substr(desde);
        return r;
    };
}

}  // namespace tavoki::prueba
