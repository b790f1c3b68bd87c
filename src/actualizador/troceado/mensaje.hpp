#pragma once
// Los mensajes de error del troceado: texto y números seguidos (libstdc++ 12 no trae <format>).
#include <concepts>
#include <string>
#include <string_view>

namespace tavoki {

template <class... Partes>
std::string mensaje(const Partes&... partes) {
    std::string texto;
    auto anadir = [&texto](const auto& parte) {
        if constexpr (std::integral<std::decay_t<decltype(parte)>>)
            texto += std::to_string(parte);
        else
            texto += std::string_view(parte);
    };
    (anadir(partes), ...);
    return texto;
}

}  // namespace tavoki
