#pragma once
#include <string_view>

namespace tavoki {

// La página pública de descarga del runtime de WebView2.
inline constexpr std::string_view pagina_runtime =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

}  // namespace tavoki
