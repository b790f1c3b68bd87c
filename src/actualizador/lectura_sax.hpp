#pragma once
// Lectura estricta, evento a evento, de JSON que llega de fuera (el manifiesto, la caché) con
// el lector SAX de RapidJSON: valida el UTF-8 y la sintaxis sin construir ningún árbol, y da
// los números con su texto original para leer enteros de 64 y 128 bits exactos.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace tavoki {

using TamanoSax = rapidjson::SizeType;

// Nuestros formatos no la admiten; cada lector la mira antes para nombrarla en su error.
inline constexpr std::string_view marca_de_orden = "\xEF\xBB\xBF";

// Base de los manejadores: todo evento que el manejador no atiende corta la lectura.
template <class Manejador>
struct ManejadorSax : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Manejador> {
    bool Default() { return false; }
};

// Un \u de sustituto bajo sin su pareja se descodifica en bytes que no son UTF-8 (ED A0..BF);
// el texto de origen ya está validado, así que sólo pueden venir de ahí.
bool con_sustituto_suelto(std::string_view cadena);

// Descripción corta de un fallo de sintaxis o de codificación en `desplazamiento`; `al_final`:
// el texto se acabó ahí.
std::string describir_fallo_sax(rapidjson::ParseErrorCode codigo, std::size_t desplazamiento,
                                bool al_final);

// Texto en memoria.
struct FlujoMemoria : rapidjson::MemoryStream {
    explicit FlujoMemoria(std::string_view texto)
        : rapidjson::MemoryStream(texto.data(), texto.size()) {}
    bool agotado() const { return Tell() == size_; }
};

// Sitio para `largo` bytes de texto, con los NUL que FlujoEnSitio necesita detrás. RapidJSON
// valida una secuencia UTF-8 tomando todos sus bytes de continuación aunque uno sea el NUL del
// final: lee hasta tres más allá del texto.
inline std::unique_ptr<char[]> bloque_en_sitio(std::size_t largo) {
    constexpr std::size_t relleno = 4;
    auto bloque = std::make_unique_for_overwrite<char[]>(largo + relleno);
    std::fill_n(bloque.get() + largo, relleno, '\0');
    return bloque;
}

// Texto de bloque_en_sitio leído en su sitio: las cadenas se descodifican sobre el mismo
// texto y el manejador las recibe apuntando a él, sin copiarlas.
struct FlujoEnSitio : rapidjson::InsituStringStream {
    FlujoEnSitio(char* texto, std::size_t largo)
        : rapidjson::InsituStringStream(texto), largo_(largo) {}
    bool agotado() { return Tell() == largo_; }
    // RapidJSON 1.1, leyendo en su sitio, pasa a RawNumber un puntero que no es el del número;
    // el número son siempre los bytes que el flujo acaba de dejar atrás.
    std::string_view ultimos(std::size_t largo) const { return {src_ - largo, largo}; }

  private:
    std::size_t largo_;
};

// Lee todo el flujo con `manejador`. Devuelve nada si todo fue bien; si no, la descripción:
// la del manejador cuando fue él quien cortó (`manejador.error()`), o la del fallo de sintaxis.
template <class Flujo, class Manejador>
std::optional<std::string> leer_sax(Flujo& flujo, Manejador& manejador) {
    constexpr unsigned en_sitio =
        std::is_same_v<Flujo, FlujoEnSitio> ? rapidjson::kParseInsituFlag : 0;
    constexpr unsigned opciones = rapidjson::kParseValidateEncodingFlag |
                                  rapidjson::kParseNumbersAsStringsFlag |
                                  rapidjson::kParseIterativeFlag | en_sitio;
    rapidjson::Reader lector;
    rapidjson::ParseResult resultado = lector.Parse<opciones>(flujo, manejador);
    if (resultado.Code() == rapidjson::kParseErrorTermination) return manejador.error();
    if (resultado.IsError())
        return describir_fallo_sax(resultado.Code(), resultado.Offset(), flujo.agotado());
    // RapidJSON toma un byte nulo por el final del texto: lo que siga detrás sobra.
    if (!flujo.agotado()) return std::string("trailing characters");
    return std::nullopt;
}

// El número si `texto` es un entero sin signo, sin fracción ni exponente, que cabe en `Entero`
// (64 bits para tamaños, 128 para horas).
template <class Entero>
std::optional<Entero> sin_signo_desde_texto(std::string_view texto) {
    if (texto.empty()) return std::nullopt;
    constexpr Entero maximo = ~Entero{0};
    Entero valor = 0;
    for (char c : texto) {
        if (c < '0' || c > '9') return std::nullopt;
        auto cifra = static_cast<unsigned>(c - '0');
        if (valor > (maximo - cifra) / 10) return std::nullopt;
        valor = valor * 10 + cifra;
    }
    return valor;
}

}  // namespace tavoki
