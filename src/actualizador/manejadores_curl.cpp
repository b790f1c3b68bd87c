/*
 * Keeps a mutex-guarded stack of idle curl easy handles: tomar pops one or creates it, and the
 * unique_ptr deleter returns it through devolver.
 */
#include "actualizador/manejadores_curl.hpp"

namespace tavoki {

ManejadoresCurl::Manejador ManejadoresCurl::tomar() {
    CURL* curl = nullptr;
    {
        std::lock_guard guarda(cerrojo_);
        if (!libres_.empty()) {
            curl = libres_.back();
            libres_.pop_back();
        }
    }
    // Created outside the lock, so other threads need not wait; if this yields null, unique_ptr
    // skips its deleter.
    if (!curl) curl = curl_easy_init();
    return Manejador(curl, Devolver{this});
}

void ManejadoresCurl::devolver(CURL* curl) {
    curl_easy_reset(curl);
    std::lock_guard guarda(cerrojo_);
    try {
        libres_.push_back(curl);
    } catch (...) {
        curl_easy_cleanup(curl);  // sin memoria para guardarlo, el siguiente será nuevo
    }
}

void ManejadoresCurl::vaciar() {
    std::lock_guard guarda(cerrojo_);
    for (CURL* curl : libres_) curl_easy_cleanup(curl);
    libres_.clear();
}

}  // namespace tavoki
