/*
 * Appends lines to a log file that several writers may share and rotate. tamano_actual first makes
 * sure the open descriptor still matches the path, rotar moves the file aside and opens a new one,
 * and escribir appends to whichever is open. None of them takes the lock, so the caller brackets
 * them with bloquear and desbloquear.
 */
#include "plataforma/archivo_registro.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace tavoki {

namespace {

int abrir_para_anadir(const std::filesystem::path& ruta) {
    return ::open(ruta.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

}  // namespace

ArchivoRegistro::~ArchivoRegistro() {
    cerrar_archivo();
    if (cerrojo_ >= 0) ::close(static_cast<int>(cerrojo_));
}

void ArchivoRegistro::cerrar_archivo() {
    if (archivo_ >= 0) ::close(static_cast<int>(archivo_));
    archivo_ = -1;
}

bool ArchivoRegistro::abrir(const std::filesystem::path& ruta) {
    ruta_ = ruta;
    archivo_ = abrir_para_anadir(ruta);
    if (archivo_ < 0) return false;
    // flock sobre la carpeta: la misma para todos aunque el archivo cambie al rotar.
    cerrojo_ = ::open(ruta.parent_path().empty() ? "." : ruta.parent_path().c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open the folder still counts as success: cerrojo_ stays negative and bloquear
    // returns at once, so logging goes on unlocked.
    return true;
}

void ArchivoRegistro::bloquear() {
    if (cerrojo_ < 0) return;
    // flock no sabe esperar con plazo: se prueba cada milisegundo durante un segundo.
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (::flock(static_cast<int>(cerrojo_), LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > limite)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Set only once flock succeeds. After a timeout or another error the caller carries on without
    // the lock, and desbloquear has nothing to release.
    bloqueado_ = true;
}

void ArchivoRegistro::desbloquear() {
    if (bloqueado_) ::flock(static_cast<int>(cerrojo_), LOCK_UN);
    bloqueado_ = false;
}

std::optional<std::uint64_t> ArchivoRegistro::tamano_actual() {
    struct stat propio {
    }, nombrado{};
    // Device and inode together identify a file. After another writer rotates, this descriptor
    // still follows the renamed file while ruta_ names a new one or none.
    bool es_el_mismo = archivo_ >= 0 && ::fstat(static_cast<int>(archivo_), &propio) == 0 &&
                       ::stat(ruta_.c_str(), &nombrado) == 0 && propio.st_dev == nombrado.st_dev &&
                       propio.st_ino == nombrado.st_ino;
    if (!es_el_mismo) {
        cerrar_archivo();
        archivo_ = abrir_para_anadir(ruta_);
        if (archivo_ < 0 || ::fstat(static_cast<int>(archivo_), &nombrado) != 0)
            return std::nullopt;
    }
    // Both branches leave nombrado describing the open file.
    return static_cast<std::uint64_t>(nombrado.st_size);
}

bool ArchivoRegistro::rotar(const std::filesystem::path& anterior) {
    if (std::rename(ruta_.c_str(), anterior.c_str()) != 0) return false;
    // The old descriptor follows the renamed file, so without reopening, new lines would land in
    // anterior.
    cerrar_archivo();
    archivo_ = abrir_para_anadir(ruta_);
    return archivo_ >= 0;
}

bool ArchivoRegistro::escribir(std::string_view linea) {
    if (archivo_ < 0) return false;
    // Con O_APPEND una línea corta va entera en una escritura; el bucle sólo cubre lo raro.
    while (!linea.empty()) {
        auto escritos = ::write(static_cast<int>(archivo_), linea.data(), linea.size());
        if (escritos < 0 && errno == EINTR) continue;
        if (escritos <= 0) return false;
        // If 60 of 100 bytes were written, the next pass sends the other 40.
        linea.remove_prefix(static_cast<std::size_t>(escritos));
    }
    return true;
}

}  // namespace tavoki
