#pragma once
// Cómo se describe un registro en JSON: su nombre y, en el orden en que se escriben, sus
// campos, cada uno con su clave y su miembro. Lectores, escritores y publicador recorren la
// misma descripción: la clave de un campo se escribe una sola vez, junto a su miembro.
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace tavoki {

template <class Registro, class Tipo>
struct Campo {
    using TipoValor = Tipo;
    std::string_view clave;
    Tipo Registro::*miembro;
};
// clang 16 no deduce los argumentos de un agregado sin su guía.
template <class Registro, class Tipo>
Campo(std::string_view, Tipo Registro::*) -> Campo<Registro, Tipo>;

// Cada registro la especializa con `nombre` y `campos` (una tupla de Campo).
template <class Registro>
struct DescripcionRegistro;

template <class T>
concept ConDescripcion = requires {
    DescripcionRegistro<T>::campos;
};

// Llama a `hacer(campo)` con cada campo del registro, en orden.
template <class Registro, class Hacer>
constexpr void por_cada_campo(Hacer&& hacer) {
    std::apply([&](const auto&... campo) { (hacer(campo), ...); },
               DescripcionRegistro<Registro>::campos);
}

// Cuántos campos tiene el registro.
template <class Registro>
inline constexpr std::size_t numero_de_campos =
    std::tuple_size_v<std::remove_cvref_t<decltype(DescripcionRegistro<Registro>::campos)>>;

}  // namespace tavoki
