/*
 * Turns the engine's results into single diagnostic log lines: the totals of a check, each failed
 * download attempt and the outcome of each file. Every function returns at once when the log is
 * off, so no text is built for nothing.
 */
#include "actualizador/registro_motor.hpp"

#include "plataforma/registro_diagnostico.hpp"

namespace tavoki {

void registrar_comprobacion(const Plan& plan, std::uint64_t aciertos_cache) {
    if (!registro_activo()) return;
    registrar_info("check: " + std::to_string(plan.total_archivos) + " files published, " +
                   std::to_string(plan.al_dia) + " up to date, " + std::to_string(plan.nuevos) +
                   " missing, " + std::to_string(plan.distintos) + " different (" +
                   std::to_string(plan.bytes) + " bytes to download), " +
                   std::to_string(aciertos_cache) + " cache hits, " +
                   std::to_string(plan.sobrantes.size()) + " unlisted");
}

void registrar_intento_fallido(std::string_view path, int intento, int intentos,
                               std::string_view fallo, std::chrono::milliseconds espera) {
    if (!registro_activo()) return;
    std::string linea = "download " + std::string(path) + ": attempt " + std::to_string(intento) +
                        " of " + std::to_string(intentos) + " failed: " + std::string(fallo);
    // The wait is mentioned only if another attempt follows: attempt 2 of 3 shows it, 3 of 3 does
    // not.
    if (intento < intentos) linea += "; next attempt in " + std::to_string(espera.count()) + " ms";
    registrar_aviso(linea);
}

void registrar_archivo_terminado(std::string_view path,
                                 const std::expected<void, std::string>& hecho) {
    // hecho.error() may be read only when hecho holds no value, hence its place in the else
    // branch.
    if (!registro_activo()) return;
    if (hecho)
        registrar_info("update " + std::string(path) + ": installed");
    else
        registrar_error("update " + std::string(path) + ": failed: " + hecho.error());
}

}  // namespace tavoki
