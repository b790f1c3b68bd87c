#pragma once
// El estado de archivo a partir de lo que da stat.
#include <sys/stat.h>

#include "plataforma/estado_archivo.hpp"

namespace tavoki {

inline EstadoArchivo estado_desde_stat(const struct stat& datos) {
    EstadoArchivo estado;
    estado.tamano = static_cast<std::uint64_t>(datos.st_size);
    if (datos.st_mtim.tv_sec >= 0)
        estado.modificado = static_cast<Nanos>(datos.st_mtim.tv_sec) * 1'000'000'000u +
                            static_cast<Nanos>(datos.st_mtim.tv_nsec);
    return estado;
}

}  // namespace tavoki
