/*
 * Stands in for the real application in tests and records each call made through the interface
 * instead of acting on it. Code under test may call it from other threads: one mutex guards the
 * three lists, and the readers return copies taken under it. A test can block until an exit
 * request arrives, woken by the condition variable.
 */
#pragma once
// Asa de aplicación de prueba: anota eventos, peticiones de salida y URL abiertas.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/aplicacion.hpp"

namespace tavoki::prueba {

class AplicacionAnotada : public Aplicacion {
  public:
    void emitir(const std::string& evento, const std::string& carga_json) override {
        std::lock_guard cerrojo(mutex_);
        eventos_.emplace_back(evento, carga_json);
    }
    bool salir(int codigo) override {
        std::lock_guard cerrojo(mutex_);
        salidas_.push_back({codigo, std::chrono::steady_clock::now()});
        aviso_.notify_all();
        return true;
    }
    std::expected<void, std::string> abrir_url(const std::string& url) override {
        std::lock_guard cerrojo(mutex_);
        urls_.push_back(url);
        if (fallo_abridor) return std::unexpected(*fallo_abridor);
        return {};
    }

    // When set, abrir_url still records the URL and then fails with this text. Set it before other
    // threads can call abrir_url, since writing it takes no lock.
    std::optional<std::string> fallo_abridor;

    struct Salida {
        int codigo;
        std::chrono::steady_clock::time_point momento;
    };

    std::vector<std::pair<std::string, std::string>> eventos() const {
        std::lock_guard cerrojo(mutex_);
        return eventos_;
    }
    std::vector<std::string> urls() const {
        std::lock_guard cerrojo(mutex_);
        return urls_;
    }
    // Returns as soon as there is one exit, including one recorded before the call; an empty list
    // means the deadline passed.
    std::vector<Salida> esperar_salidas(std::chrono::milliseconds plazo) {
        std::unique_lock cerrojo(mutex_);
        aviso_.wait_for(cerrojo, plazo, [&] { return !salidas_.empty(); });
        return salidas_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable aviso_;
    std::vector<std::pair<std::string, std::string>> eventos_;
    std::vector<Salida> salidas_;
    std::vector<std::string> urls_;
};

}  // namespace tavoki::prueba
