/*
 * Always returns an empty optional for the POSIX web runtime.
 */
#include "plataforma/runtime_web.hpp"

namespace tavoki {

std::optional<RuntimeWeb> runtime_web() {
    return std::nullopt;
}

}  // namespace tavoki
