#include "plataforma/archivos.hpp"

#include <cerrno>
#include <cstdio>

#include "plataforma/error_sistema.hpp"

namespace tavoki {

std::expected<void, ErrorRenombrado> renombrar_reemplazando(const std::filesystem::path& origen,
                                                            const std::filesystem::path& destino) {
    if (std::rename(origen.c_str(), destino.c_str()) == 0) return {};
    std::error_code error(errno, std::generic_category());
    // ETXTBSY: ejecutable en marcha; EBUSY: punto de montaje o archivo bloqueado;
    // EACCES/EPERM: sin acceso al destino, como el código 5 de Windows.
    bool en_uso = errno == ETXTBSY || errno == EBUSY || errno == EACCES || errno == EPERM;
    return std::unexpected(ErrorRenombrado{en_uso, texto_error_so(error)});
}

}  // namespace tavoki
