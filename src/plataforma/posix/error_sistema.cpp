/*
 * Formats a system error as its message followed by its number.
 */
#include "plataforma/error_sistema.hpp"

namespace tavoki {

std::string texto_error_so(const std::error_code& error) {
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

}  // namespace tavoki
