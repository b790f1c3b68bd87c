#pragma once
// Lectura estricta, evento a evento, de JSON que llega de fuera (el manifiesto, la caché) con
// el lector SAX de RapidJSON: valida el UTF-8 y la sintaxis sin construir ningún árbol, y da
// los números con su texto original para leer enteros de 64 y 128 bits exactos.
#include <cstdint>
#include <optional>
#include <streambuf>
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

// Archivo leído por el búfer de `bufer`: nunca entero en memoria.
class FlujoArchivo {
  public:
    using Ch = char;
    explicit FlujoArchivo(std::streambuf& bufer) : bufer_(bufer) {}
    Ch Peek() const { return a_caracter(bufer_.sgetc()); }
    Ch Take() {
        auto c = bufer_.sbumpc();
        if (c == std::streambuf::traits_type::eof()) return '\0';
        ++leidos_;
        return static_cast<Ch>(c);
    }
    std::size_t Tell() const { return leidos_; }
    bool agotado() const { return bufer_.sgetc() == std::streambuf::traits_type::eof(); }
    // Sólo lectura: RapidJSON pide estos nombres pero no los usa sin kParseInsituFlag.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

  private:
    static Ch a_caracter(std::streambuf::int_type c) {
        return c == std::streambuf::traits_type::eof() ? '\0' : static_cast<Ch>(c);
    }
    std::streambuf& bufer_;
    std::size_t leidos_ = 0;
};

// Lee todo el flujo con `manejador`. Devuelve nada si todo fue bien; si no, la descripción:
// la del manejador cuando fue él quien cortó (`manejador.error()`), o la del fallo de sintaxis.
template <class Flujo, class Manejador>
std::optional<std::string> leer_sax(Flujo& flujo, Manejador& manejador) {
    constexpr unsigned opciones = rapidjson::kParseValidateEncodingFlag |
                                  rapidjson::kParseNumbersAsStringsFlag |
                                  rapidjson::kParseIterativeFlag;
    rapidjson::Reader lector;
    rapidjson::ParseResult resultado = lector.Parse<opciones>(flujo, manejador);
    if (resultado.Code() == rapidjson::kParseErrorTermination) return manejador.error();
    if (resultado.IsError())
        return describir_fallo_sax(resultado.Code(), resultado.Offset(), flujo.agotado());
    // RapidJSON toma un byte nulo por el final del texto: lo que siga detrás sobra.
    if (!flujo.agotado()) return std::string("trailing characters");
    return std::nullopt;
}

// Cómo se nombra un número JSON (su texto original) en los mensajes de tipo erróneo.
std::string describir_numero(std::string_view texto);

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
