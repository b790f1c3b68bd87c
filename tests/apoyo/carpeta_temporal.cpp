/*
 * Gives each test a real folder of its own, with helpers to write and read files in it, and a
 * SHA-256 helper for text. The constructor creates the folder and the destructor removes it with
 * all its contents, so paths obtained from it are good only while the object lives. Relative names
 * are taken as UTF-8 and converted before they touch the disk.
 */
#include "apoyo/carpeta_temporal.hpp"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "actualizador/hexadecimal.hpp"
#include "plataforma/ruta_texto.hpp"
#include "plataforma/sha256.hpp"

namespace tavoki::prueba {

// Un nombre al azar que nadie más tenga: create_directory sólo crea una carpeta nueva, así que
// dos pruebas a la vez nunca comparten la misma (como mkdtemp, que Windows no tiene).
CarpetaTemporal::CarpetaTemporal() {
    auto base = std::filesystem::temp_directory_path();
    std::random_device azar;
    const char* cifras = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int intento = 0; intento < 100; ++intento) {
        std::string nombre = "tavoki-";
        for (int i = 0; i < 10; ++i) nombre += cifras[azar() % 36];
        // Returns false when the name is already taken, and the loop then tries another; other
        // errors, such as a base that cannot be written, throw.
        if (std::filesystem::create_directory(base / nombre)) {
            ruta_ = base / nombre;
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

CarpetaTemporal::~CarpetaTemporal() {
    // Every call here reports through this variable, because an exception leaving a destructor
    // would end the process.
    std::error_code error;
    // Las pruebas de solo lectura dejan permisos cerrados: se reabren antes de borrar.
    for (auto it = std::filesystem::recursive_directory_iterator(ruta_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // The permissions are opened before the iterator advances, which is when it enters the
        // folder. Links are skipped because the change would reach their target, perhaps outside
        // this folder.
        if (it->is_directory(error) && !it->is_symlink(error))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(ruta_, error);
}

std::string CarpetaTemporal::texto() const {
    return texto_desde_ruta(ruta_);
}

std::filesystem::path CarpetaTemporal::escribir(std::string_view relativa,
                                                std::string_view contenido) const {
    auto ruta = ruta_ / ruta_desde_texto(relativa);
    std::filesystem::create_directories(ruta.parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before the path is returned.
    std::ofstream(ruta, std::ios::binary | std::ios::trunc)
        .write(contenido.data(), contenido.size());
    return ruta;
}

std::string CarpetaTemporal::leer(std::string_view relativa) const {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream entrada(ruta_ / ruta_desde_texto(relativa), std::ios::binary);
    std::ostringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}

std::string sha256_hex(std::string_view datos) {
    Sha256 contexto;
    if (!contexto.disponible()) throw std::runtime_error("SHA-256");
    contexto.anadir(std::span(reinterpret_cast<const unsigned char*>(datos.data()), datos.size()));
    auto digest = contexto.terminar();
    if (!digest) throw std::runtime_error("SHA-256");
    return hexadecimal(std::span(*digest));
}

}  // namespace tavoki::prueba
