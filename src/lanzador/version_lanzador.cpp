/*
 * Exposes the build's TAVOKI_VERSION macro as text through one function.
 */
#include "lanzador/version_lanzador.hpp"

namespace tavoki {

std::string_view version_lanzador() {
    return TAVOKI_VERSION;
}

}  // namespace tavoki
