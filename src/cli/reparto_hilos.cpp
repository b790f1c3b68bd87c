/*
 * Workers draw job numbers from a shared atomic counter until it passes the last job or one fails,
 * while the calling thread sleeps on a condition variable, waking each period to run the callback.
 */
#include "cli/reparto_hilos.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tavoki {

std::expected<void, std::string> repartir(std::size_t cuantos, unsigned hilos,
                                          const TrabajoHilo& hacer,
                                          const std::function<void()>& cada_rato,
                                          std::chrono::milliseconds periodo) {
    // With zero threads the wait below would end at once and return success with no job done.
    if (hilos == 0) hilos = 1;
    std::atomic<std::size_t> siguiente{0};
    std::atomic<bool> fallado{false};
    std::mutex cerrojo;
    std::condition_variable acabado;
    unsigned terminados = 0;
    std::map<std::size_t, std::string> errores;

    auto trabajar = [&](unsigned hilo) {
        for (;;) {
            if (fallado) break;
            const std::size_t trabajo = siguiente++;
            if (trabajo >= cuantos) break;
            if (auto hecho = hacer(trabajo, hilo); !hecho) {
                std::lock_guard guarda(cerrojo);
                // Jobs already under way when another fails still finish, so several errors can
                // gather; the map sorts them by job number.
                errores.emplace(trabajo, hecho.error());
                fallado = true;
            }
        }
        std::lock_guard guarda(cerrojo);
        // Counted under the lock, so the last increment cannot slip between the caller's check and
        // its sleep.
        ++terminados;
        acabado.notify_one();
    };
    std::vector<std::thread> trabajadores;
    for (unsigned hilo = 0; hilo < hilos; ++hilo) trabajadores.emplace_back(trabajar, hilo);
    {
        std::unique_lock guarda(cerrojo);
        while (!acabado.wait_for(guarda, periodo, [&] { return terminados == hilos; })) {
            // Sin el cerrojo: el aviso puede tardar (escribe en la consola).
            guarda.unlock();
            if (cada_rato) cada_rato();
            guarda.lock();
        }
    }
    for (auto& trabajador : trabajadores) trabajador.join();
    // Read without the lock because the workers are already joined.
    if (!errores.empty()) return std::unexpected(errores.begin()->second);
    return {};
}

unsigned hilos_de_la_maquina() {
    // The standard lets hardware_concurrency return 0 when the count is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tavoki
