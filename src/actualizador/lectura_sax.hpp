#pragma once
// Lectura estricta, evento a evento, de JSON que llega de fuera (el manifiesto, la caché) con
// el lector SAX de RapidJSON: valida el UTF-8 y la sintaxis sin construir ningún árbol, y da
// los números con su texto original para leer enteros de 64 y 128 bits exactos.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Descripción corta de un fallo de sintaxis o de codificación en `desplazamiento`.
std::string describir_fallo_sax(rapidjson::ParseErrorCode codigo, std::size_t desplazamiento,
                                std::size_t largo);

// Lee `texto` entero con `manejador`. Devuelve nada si todo fue bien; si no, la descripción:
// la del manejador cuando fue él quien cortó (`manejador.error()`), o la del fallo de sintaxis.
template <class Manejador>
std::optional<std::string> leer_sax(std::string_view texto, Manejador& manejador) {
    constexpr unsigned opciones = rapidjson::kParseValidateEncodingFlag |
                                  rapidjson::kParseNumbersAsStringsFlag |
                                  rapidjson::kParseIterativeFlag;
    rapidjson::MemoryStream flujo(texto.data(), texto.size());
    rapidjson::Reader lector;
    rapidjson::ParseResult resultado = lector.Parse<opciones>(flujo, manejador);
    if (resultado.Code() == rapidjson::kParseErrorTermination) return manejador.error();
    if (resultado.IsError())
        return describir_fallo_sax(resultado.Code(), resultado.Offset(), texto.size());
    // El flujo da '\0' al acabarse: un byte nulo tras el valor se tomaría por el final.
    if (flujo.Tell() != texto.size()) return std::string("trailing characters");
    return std::nullopt;
}

// Cómo se nombra un número JSON (su texto original) en los mensajes de tipo erróneo.
std::string describir_numero(std::string_view texto);

// El número si `texto` es un entero sin signo, sin fracción ni exponente, que cabe en 64 bits.
std::optional<std::uint64_t> u64_desde_texto(std::string_view texto);

}  // namespace tavoki
