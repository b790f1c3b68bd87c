/*
 * Computes the hex SHA-256 of a manifest's bytes and keeps one planned manifest per folder in a
 * process-wide map behind a mutex.
 */
#include "actualizador/manifiesto_planeado.hpp"

#include <map>
#include <mutex>
#include <span>

#include "actualizador/hexadecimal.hpp"
#include "plataforma/sha256.hpp"

namespace tavoki {
namespace {

// Comprobación y actualización corren en hilos distintos del mismo proceso.
std::mutex cerrojo;
std::map<std::string, ManifiestoPlaneado> planeados;

}  // namespace

std::string digest_manifiesto(std::string_view cuerpo) {
    Sha256 sha;
    sha.anadir(std::span(reinterpret_cast<const unsigned char*>(cuerpo.data()), cuerpo.size()));
    auto digest = sha.terminar();
    return digest ? hexadecimal(*digest) : std::string();
}

void recordar_manifiesto_planeado(const std::string& dir, ManifiestoPlaneado manifiesto) {
    std::lock_guard guarda(cerrojo);
    // The key is the exact text of dir, so two spellings of one folder make two entries.
    planeados[dir] = std::move(manifiesto);
}

std::optional<ManifiestoPlaneado> manifiesto_planeado(const std::string& dir) {
    std::lock_guard guarda(cerrojo);
    auto it = planeados.find(dir);
    if (it == planeados.end()) return std::nullopt;
    // Copied out while the lock is held, so a later replacement cannot alter the caller's value.
    return it->second;
}

}  // namespace tavoki
