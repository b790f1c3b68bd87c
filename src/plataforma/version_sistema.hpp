#pragma once
// El sistema operativo en una línea para el registro: "Linux 6.1.0-18-amd64 x86_64",
// "Windows 10.0.19045 (Wine 8.0)".
#include <string>

namespace tavoki {

std::string version_sistema();

}  // namespace tavoki
