// Comprobación de la capa de Windows: se compila con mingw-w64 y, si hay wine, se ejecuta.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "lanzador/juego.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/proceso.hpp"
#include "plataforma/ruta_texto.hpp"

namespace {

// Failed checks so far; main turns any value other than zero into exit status 1.
int fallos = 0;

// Records a failure and returns, so one run reports every check that fails instead of stopping at
// the first.
void comprobar(bool condicion, const std::string& descripcion) {
    if (!condicion) {
        std::printf("FALLO: %s\n", descripcion.c_str());
        ++fallos;
    }
}

// The temporary stream is destroyed at the end of the statement, so the file is already closed
// when the renames below act on it. Binary mode keeps the bytes as given.
void escribir(const std::filesystem::path& ruta, const std::string& contenido) {
    std::ofstream(ruta, std::ios::binary) << contenido;
}

// A file that cannot be opened yields an empty string, so the caller's comparison fails instead of
// throwing.
std::string leer(const std::filesystem::path& ruta) {
    std::ifstream archivo(ruta, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(archivo), {});
}

}  // namespace

int main() {
    using namespace tavoki;

    auto ejecutable = ruta_ejecutable();
    comprobar(ejecutable.has_value() && ejecutable->extension() == ".exe",
              "la ruta del ejecutable termina en .exe");
    if (ejecutable) {
        comprobar(carpeta_cliente() == texto_desde_ruta(ejecutable->parent_path()),
                  "la carpeta del cliente es la del ejecutable, con sus barras invertidas");
    }
    comprobar(ruta_juego("D:\\Juegos\\Cliente") == "D:\\Juegos\\Cliente\\TavoKI.exe",
              "une con barra invertida");
    comprobar(ruta_juego("D:\\Juegos\\Cliente\\") == "D:\\Juegos\\Cliente\\TavoKI.exe",
              "no dobla el separador");

    // The process id in the name keeps runs going on at the same time out of each other's folder.
    auto carpeta = std::filesystem::temp_directory_path() /
                   ("tavoki-comprobacion-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(carpeta);
    escribir(carpeta / "nuevo", "nuevo");
    escribir(carpeta / "destino", "viejo");
    auto renombrado = renombrar_reemplazando(carpeta / "nuevo", carpeta / "destino");
    comprobar(renombrado.has_value() && leer(carpeta / "destino") == "nuevo",
              "el renombrado sustituye el destino");

    // Un destino abierto sin compartir el borrado está en uso.
    escribir(carpeta / "otro", "otro");
    // Share mode 0 refuses every other open, deletion included, for as long as the handle lives,
    // so it has to stay open across the next rename.
    HANDLE abierto = CreateFileW((carpeta / "destino").c_str(), GENERIC_READ, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    auto bloqueado = renombrar_reemplazando(carpeta / "otro", carpeta / "destino");
    comprobar(!bloqueado.has_value() && bloqueado.error().en_uso,
              "un destino abierto por otro cuenta como en uso");
    // Closed before the cleanup: while this handle is open "destino" cannot be deleted, and this
    // overload of remove_all throws on error.
    if (abierto != INVALID_HANDLE_VALUE) CloseHandle(abierto);

    // "destino" still exists and is closed by now, so the missing source is what makes this rename
    // fail. Code 2 is ERROR_FILE_NOT_FOUND.
    auto ausente = renombrar_reemplazando(carpeta / "no-existe", carpeta / "destino");
    comprobar(!ausente.has_value() && !ausente.error().en_uso &&
                  ausente.error().texto.ends_with(" (os error 2)"),
              "un origen que falta no está en uso y dice su código");

    std::filesystem::remove_all(carpeta);
    std::printf("%s\n", fallos == 0 ? "windows: ok" : "windows: con fallos");
    return fallos == 0 ? 0 : 1;
}
