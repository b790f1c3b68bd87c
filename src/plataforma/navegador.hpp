#pragma once
// Abrir una URL con el manejador por omisión del sistema: xdg-open en POSIX, ShellExecuteW
// "open" en Windows. La ventana GTK usa GIO en su lugar; tavoki-patch y el shell de Windows,
// esta función.
#include <expected>
#include <string>

namespace tavoki {

std::expected<void, std::string> abrir_en_navegador(const std::string& url);

}  // namespace tavoki
