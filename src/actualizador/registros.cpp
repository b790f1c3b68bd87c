/*
 * Turns a Plan into compact JSON text and back, with the key names written out in both directions.
 * Writing appends piece by piece to one string. Reading goes through Campos, which takes keys out
 * of an object with small reader functions that give either a value or an error text. The readers
 * nest: the plan uses list readers, and these use the reader of one file or one text, so an error
 * deep inside comes out as the error of the whole plan.
 */
#include "actualizador/registros.hpp"

#include <string_view>

#include <nlohmann/json.hpp>

#include "actualizador/json_estricto.hpp"

namespace tavoki {

namespace {

using json = nlohmann::json;

template <class T>
using Lectura = std::expected<T, std::string>;

// Takes integers from 0 up. A negative one is a value error, while 3.0 or "3" is a type error,
// because the library does not count a float as an integer.
Lectura<std::uint64_t> leer_u64(const json& valor) {
    if (valor.is_number_unsigned()) return valor.get<std::uint64_t>();
    if (valor.is_number_integer()) {
        // Un árbol construido en memoria guarda los enteros positivos como con signo.
        auto numero = valor.get<json::number_integer_t>();
        if (numero >= 0) return static_cast<std::uint64_t>(numero);
        return std::unexpected("invalid value: " + describir_valor(valor) + ", expected u64");
    }
    return std::unexpected(tipo_invalido(valor, "u64"));
}

Lectura<std::string> leer_texto(const json& valor) {
    if (valor.is_string()) return valor.get<std::string>();
    return std::unexpected(tipo_invalido(valor, "a string"));
}

// The element type is deduced from what the reader returns, so leer_texto gives a vector of
// strings. An empty array gives an empty list.
template <class Lector>
auto leer_lista(const json& valor, Lector&& leer_elemento)
    -> Lectura<std::vector<typename decltype(leer_elemento(valor))::value_type>> {
    using Elemento = typename decltype(leer_elemento(valor))::value_type;
    if (!valor.is_array()) return std::unexpected(tipo_invalido(valor, "a sequence"));
    std::vector<Elemento> lista;
    lista.reserve(valor.size());
    for (const json& elemento : valor) {
        auto leido = leer_elemento(elemento);
        // The first bad element ends the reading; its error goes up as it is, without the
        // position, and the elements already read are dropped.
        if (!leido) return std::unexpected(std::move(leido).error());
        lista.push_back(std::move(*leido));
    }
    return lista;
}

// Los campos de un registro: todos obligatorios, las claves que sobran se ignoran. Un tipo
// erróneo se informa antes que una clave ausente, y la primera ausente por orden del registro.
struct Campos {
    explicit Campos(const json& objeto) : objeto(objeto) {}

    // Held by reference, so the object must outlive the Campos. In the callers here both last no
    // longer than one function.
    const json& objeto;
    // Text of the first value that its reader rejected. Once set, the remaining calls to leer do
    // nothing.
    std::string error;
    // First absent key. Unlike an error it does not stop the reading, since a later wrong type
    // still has to win.
    std::string ausente;

    template <class T, class Lector>
    Campos& leer(const char* clave, T& destino, Lector&& lector) {
        if (!error.empty()) return *this;
        auto encontrado = objeto.find(clave);
        if (encontrado == objeto.end()) {
            // With {"path":"a","size":"x"}, sha256 is noted here and the chain goes on; size then
            // fails its type, and dar gives that error instead of the missing field.
            if (ausente.empty()) ausente = clave;
            return *this;
        }
        auto leido = lector(*encontrado);
        if (leido)
            destino = std::move(*leido);
        else
            error = std::move(leido).error();
        return *this;
    }

    // Closes a chain of leer. It needs an rvalue because it moves the error out, and a half-filled
    // record is dropped whenever there is an error.
    template <class T>
    Lectura<T> dar(T registro) && {
        if (!error.empty()) return std::unexpected(std::move(error));
        if (!ausente.empty()) return std::unexpected("missing field `" + ausente + "`");
        return registro;
    }
};

Lectura<ArchivoRemoto> leer_archivo(const json& valor) {
    if (!valor.is_object()) return std::unexpected(tipo_invalido(valor, "struct ArchivoRemoto"));
    ArchivoRemoto archivo;
    Campos campos(valor);
    // The order of the calls matters: it decides which error comes out when several keys are
    // wrong.
    campos.leer("path", archivo.path, leer_texto)
        .leer("sha256", archivo.sha256, leer_texto)
        .leer("size", archivo.size, leer_u64);
    return std::move(campos).dar(std::move(archivo));
}

Lectura<std::vector<ArchivoRemoto>> leer_archivos(const json& valor) {
    return leer_lista(valor, leer_archivo);
}

Lectura<std::vector<std::string>> leer_textos(const json& valor) {
    return leer_lista(valor, leer_texto);
}

// Leaves out index and object, so a file that had them does not compare equal after being written
// and read back.
void escribir_archivo(std::string& salida, const ArchivoRemoto& archivo) {
    salida += "{\"path\":";
    escribir_cadena_json(salida, archivo.path);
    salida += ",\"sha256\":";
    escribir_cadena_json(salida, archivo.sha256);
    salida += ",\"size\":";
    salida += std::to_string(archivo.size);
    salida += '}';
}

// The comma goes before each element except the first, so an empty list comes out as [].
template <class T, class Escritor>
void escribir_lista(std::string& salida, const std::vector<T>& lista, Escritor&& escribir) {
    salida += '[';
    for (std::size_t i = 0; i < lista.size(); ++i) {
        if (i > 0) salida += ',';
        escribir(salida, lista[i]);
    }
    salida += ']';
}

}  // namespace

// The keys here must stay equal to those that leer_plan asks for, because a missing one makes the
// reading fail. Texts go through the JSON escaping functions; the numbers need none.
std::string escribir_plan(const Plan& plan) {
    std::string salida = "{\"al_dia\":" + std::to_string(plan.al_dia);
    salida += ",\"nuevos\":" + std::to_string(plan.nuevos);
    salida += ",\"distintos\":" + std::to_string(plan.distintos);
    salida += ",\"bytes\":" + std::to_string(plan.bytes);
    salida += ",\"publicado\":" + cadena_json(plan.publicado);
    salida += ",\"total_archivos\":" + std::to_string(plan.total_archivos);
    salida += ",\"total_bytes\":" + std::to_string(plan.total_bytes);
    salida += ",\"pendientes\":";
    escribir_lista(salida, plan.pendientes, escribir_archivo);
    salida += ",\"sobrantes\":";
    escribir_lista(salida, plan.sobrantes, [](std::string& texto, const std::string& path) {
        escribir_cadena_json(texto, path);
    });
    salida += '}';
    return salida;
}

std::expected<Plan, std::string> leer_plan(const nlohmann::json& valor) {
    if (!valor.is_object()) return std::unexpected(tipo_invalido(valor, "struct Plan"));
    Plan plan;
    Campos campos(valor);
    campos.leer("al_dia", plan.al_dia, leer_u64)
        .leer("nuevos", plan.nuevos, leer_u64)
        .leer("distintos", plan.distintos, leer_u64)
        .leer("bytes", plan.bytes, leer_u64)
        .leer("publicado", plan.publicado, leer_texto)
        .leer("total_archivos", plan.total_archivos, leer_u64)
        .leer("total_bytes", plan.total_bytes, leer_u64)
        .leer("pendientes", plan.pendientes, leer_archivos)
        .leer("sobrantes", plan.sobrantes, leer_textos);
    return std::move(campos).dar(std::move(plan));
}

}  // namespace tavoki
