/*
 * Converts an already parsed JSON tree into a plan by recursion over its types. An empty tag value
 * picks the overload for an integer, a string, a list or a described record, and records walk
 * their field descriptions to read each member. The first error returned from below travels up
 * unchanged, so the caller gets either a complete plan or one message.
 */
#include "actualizador/lector_plan.hpp"

#include <type_traits>

#include <nlohmann/json.hpp>

#include "actualizador/errores_lectura.hpp"

namespace tavoki {
namespace {

using json = nlohmann::json;

template <class T>
using Lectura = std::expected<T, std::string>;

// Cada tipo de campo tiene su lectura; el tipo se elige por la etiqueta.
template <class T>
using Tipo = std::type_identity<T>;

Lectura<std::uint64_t> leer(const json& valor, Tipo<std::uint64_t>) {
    if (valor.is_number_unsigned()) return valor.get<std::uint64_t>();
    if (valor.is_number_integer()) {
        // Un árbol construido en memoria guarda los enteros positivos como con signo.
        auto numero = valor.get<json::number_integer_t>();
        if (numero >= 0) return static_cast<std::uint64_t>(numero);
        // A negative integer is the right type with a bad value. A float such as 5.0 is refused as
        // a wrong type, even though it is whole.
        return std::unexpected(valor_invalido(describir_valor(valor), "u64"));
    }
    return std::unexpected(tipo_invalido(valor, "u64"));
}

Lectura<std::string> leer(const json& valor, Tipo<std::string>) {
    if (valor.is_string()) return valor.get<std::string>();
    return std::unexpected(tipo_invalido(valor, "a string"));
}

// Declared ahead because the list reader below needs it for lists of records.
template <ConDescripcion Registro>
Lectura<Registro> leer(const json& valor, Tipo<Registro>);

template <class Elemento>
Lectura<std::vector<Elemento>> leer(const json& valor, Tipo<std::vector<Elemento>>) {
    if (!valor.is_array()) return std::unexpected(tipo_invalido(valor, "a sequence"));
    std::vector<Elemento> lista;
    lista.reserve(valor.size());
    for (const json& elemento : valor) {
        auto leido = leer(elemento, Tipo<Elemento>{});
        // One bad element discards the whole list, and the message does not say which position
        // failed.
        if (!leido) return std::unexpected(std::move(leido).error());
        lista.push_back(std::move(*leido));
    }
    return lista;
}

// Un tipo erróneo se informa antes que una clave ausente, y la primera ausente por orden del
// registro.
template <ConDescripcion Registro>
Lectura<Registro> leer(const json& valor, Tipo<Registro>) {
    using Descripcion = DescripcionRegistro<Registro>;
    if (!valor.is_object())
        return std::unexpected(tipo_invalido(valor, registro_esperado(Descripcion::nombre)));
    Registro registro;
    std::string error;
    std::string_view ausente;
    por_cada_campo<Registro>([&](const auto& campo) {
        // Returning here cannot stop the walk, so later fields are skipped one by one to keep the
        // first error. An empty text means "no failure", which requires every reader to give a
        // non-empty message.
        if (!error.empty()) return;
        auto encontrado = valor.find(campo.clave);
        if (encontrado == valor.end()) {
            if (ausente.empty()) ausente = campo.clave;
            return;
        }
        using Valor = typename std::remove_cvref_t<decltype(campo)>::TipoValor;
        // A key missing inside a nested record comes back as an error, so it outranks a key
        // missing at this level.
        auto leido = leer(*encontrado, Tipo<Valor>{});
        if (leido)
            registro.*campo.miembro = std::move(*leido);
        else
            error = std::move(leido).error();
    });
    if (!error.empty()) return std::unexpected(std::move(error));
    if (!ausente.empty()) return std::unexpected(campo_ausente(ausente));
    return registro;
}

}  // namespace

std::expected<Plan, std::string> leer_plan(const json& valor) {
    return leer(valor, Tipo<Plan>{});
}

}  // namespace tavoki
