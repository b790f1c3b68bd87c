#pragma once
// Los parámetros del troceado: forman parte del formato (un índice nombra los suyos por su id),
// así que cambiar cualquiera de ellos pide un id nuevo y otras cifras fijadas en las pruebas.
#include <array>
#include <cstdint>

namespace tavoki {

struct ParametrosTroceado {
    std::uint32_t id;
    std::uint32_t minimo;  // ningún trozo salvo el último es más corto
    std::uint32_t medio;   // por debajo se corta con la máscara dura, por encima con la fácil
    std::uint32_t maximo;  // un trozo que llega aquí se corta sin mirar la huella
    // Normalización de nivel 2: 16 bits (el medio de 64 KiB) más 2 y menos 2. Se miran los bits
    // altos de la huella, que dependen de los últimos 64 bytes.
    std::uint64_t mascara_dura;
    std::uint64_t mascara_facil;
};

inline constexpr ParametrosTroceado parametros_troceado{
    .id = 1,
    .minimo = 16 * 1024,
    .medio = 64 * 1024,
    .maximo = 256 * 1024,
    .mascara_dura = ~std::uint64_t{0} << (64 - 18),
    .mascara_facil = ~std::uint64_t{0} << (64 - 14),
};

// splitmix64: el paso de generador que llena la tabla gear.
constexpr std::uint64_t splitmix64(std::uint64_t& estado) {
    std::uint64_t z = (estado += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// La tabla gear: 256 valores de splitmix64 desde la semilla 0x7461766f6b693031 ("tavoki01" en
// ASCII), en orden. Fijada por las pruebas: otra tabla corta en otros sitios.
inline constexpr std::uint64_t semilla_gear = 0x7461766f6b693031ULL;

constexpr std::array<std::uint64_t, 256> generar_tabla_gear() {
    std::array<std::uint64_t, 256> tabla{};
    std::uint64_t estado = semilla_gear;
    for (auto& valor : tabla) valor = splitmix64(estado);
    return tabla;
}

inline constexpr std::array<std::uint64_t, 256> tabla_gear = generar_tabla_gear();

}  // namespace tavoki
