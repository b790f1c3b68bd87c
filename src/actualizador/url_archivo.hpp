#pragma once
// La URL de un archivo publicado: "{base}/files/{path}" con los bytes que una URL no puede
// llevar tal cual codificados con "%".
#include <string>
#include <string_view>

namespace tavoki {

std::string url_archivo(std::string_view base, std::string_view path);

}  // namespace tavoki
