#include "actualizador/manifiestos_verificados.hpp"

#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace tavoki {
namespace {

// Comprobación y actualización corren en hilos distintos del mismo proceso.
std::mutex cerrojo;
std::map<std::string, std::shared_ptr<const Manifiesto>> verificados;

auto clave_de(const ArchivoRemoto& archivo) {
    return std::tie(archivo.path, archivo.sha256, archivo.size);
}

}  // namespace

void recordar_manifiesto_verificado(const std::string& dir,
                                    std::shared_ptr<const Manifiesto> manifiesto) {
    std::lock_guard guarda(cerrojo);
    verificados[dir] = std::move(manifiesto);
}

bool plan_verificado(const std::string& dir, const std::vector<ArchivoRemoto>& pendientes) {
    std::shared_ptr<const Manifiesto> manifiesto;
    {
        std::lock_guard guarda(cerrojo);
        auto it = verificados.find(dir);
        if (it == verificados.end()) return pendientes.empty();
        manifiesto = it->second;
    }
    // Una pasada por el manifiesto tachando lo pedido: el plan suele ser mucho más corto.
    auto menor = [](const ArchivoRemoto* a, const ArchivoRemoto* b) {
        return clave_de(*a) < clave_de(*b);
    };
    std::set<const ArchivoRemoto*, decltype(menor)> faltan(menor);
    for (const auto& archivo : pendientes) faltan.insert(&archivo);
    for (const auto& archivo : manifiesto->files) {
        if (faltan.empty()) break;
        faltan.erase(&archivo);
    }
    return faltan.empty();
}

}  // namespace tavoki
