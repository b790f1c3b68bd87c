#pragma once
// Variables de entorno cambiadas mientras dura una prueba y devueltas como estaban al acabar.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace tavoki::prueba {

class EntornoTemporal {
  public:
    // Cada variable toma su valor; nullopt la quita.
    explicit EntornoTemporal(const std::map<std::string, std::optional<std::string>>& valores) {
        for (const auto& [nombre, valor] : valores) {
            const char* previo = std::getenv(nombre.c_str());
            previos_[nombre] = previo ? std::optional<std::string>(previo) : std::nullopt;
            poner(nombre, valor);
        }
    }
    ~EntornoTemporal() {
        for (const auto& [nombre, valor] : previos_) poner(nombre, valor);
    }
    EntornoTemporal(const EntornoTemporal&) = delete;
    EntornoTemporal& operator=(const EntornoTemporal&) = delete;

  private:
    static void poner(const std::string& nombre, const std::optional<std::string>& valor) {
        if (valor)
            ::setenv(nombre.c_str(), valor->c_str(), 1);
        else
            ::unsetenv(nombre.c_str());
    }
    std::map<std::string, std::optional<std::string>> previos_;
};

}  // namespace tavoki::prueba
