#pragma once
// Abrir una URL con el manejador por omisión del sistema. En Linux lo hace el asa de la
// aplicación GTK con GIO; el shell de Windows usará esta función.
#include <expected>
#include <string>

namespace tavoki {

std::expected<void, std::string> abrir_en_navegador(const std::string& url);

}  // namespace tavoki
