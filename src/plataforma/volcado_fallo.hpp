#pragma once
// Una caída deja su volcado junto al registro y una línea que lo nombra: en Windows un
// minivolcado (MiniDumpWriteDump); en Linux se queda el volcado del sistema, nada que preparar.
namespace tavoki {

void preparar_volcado_fallo();

}  // namespace tavoki
