#include "apoyo/carpeta_temporal.hpp"

#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "actualizador/hexadecimal.hpp"

namespace tavoki::prueba {

CarpetaTemporal::CarpetaTemporal() {
    std::string plantilla = (std::filesystem::temp_directory_path() / "tavoki-XXXXXX").string();
    if (!mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp");
    ruta_ = plantilla;
}

CarpetaTemporal::~CarpetaTemporal() {
    std::error_code error;
    // Las pruebas de solo lectura dejan permisos cerrados: se reabren antes de borrar.
    for (auto it = std::filesystem::recursive_directory_iterator(ruta_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(ruta_, error);
}

std::filesystem::path CarpetaTemporal::escribir(std::string_view relativa,
                                                std::string_view contenido) const {
    auto ruta = ruta_ / std::filesystem::path(relativa);
    std::filesystem::create_directories(ruta.parent_path());
    std::ofstream(ruta, std::ios::binary | std::ios::trunc)
        .write(contenido.data(), contenido.size());
    return ruta;
}

std::string CarpetaTemporal::leer(std::string_view relativa) const {
    std::ifstream entrada(ruta_ / std::filesystem::path(relativa), std::ios::binary);
    std::ostringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}

std::string sha256_hex(std::string_view datos) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    EVP_Digest(datos.data(), datos.size(), digest, &largo, EVP_sha256(), nullptr);
    return hexadecimal(std::span(digest, largo));
}

}  // namespace tavoki::prueba
