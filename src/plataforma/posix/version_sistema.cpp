/*
 * Joins the system name, release and machine from uname, or returns "unknown" if it fails.
 */
#include "plataforma/version_sistema.hpp"

#include <sys/utsname.h>

namespace tavoki {

std::string version_sistema() {
    utsname nombre{};
    if (uname(&nombre) != 0) return "unknown";
    return std::string(nombre.sysname) + " " + nombre.release + " " + nombre.machine;
}

}  // namespace tavoki
