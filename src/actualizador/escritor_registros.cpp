#include "actualizador/escritor_registros.hpp"

#include "plataforma/cadena_json.hpp"

namespace tavoki {
namespace {

void escribir(std::string& salida, std::uint64_t numero) {
    salida += std::to_string(numero);
}

void escribir(std::string& salida, bool valor) {
    salida += valor ? "true" : "false";
}

void escribir(std::string& salida, const std::string& texto) {
    escribir_cadena_json(salida, texto);
}

void escribir(std::string& salida, const std::optional<std::string>& texto) {
    if (texto)
        escribir_cadena_json(salida, *texto);
    else
        salida += "null";
}

template <ConDescripcion Registro>
void escribir(std::string& salida, const Registro& registro);

// Un par va como arreglo de dos.
template <class A, class B>
void escribir(std::string& salida, const std::pair<A, B>& par) {
    salida += '[';
    escribir(salida, par.first);
    salida += ',';
    escribir(salida, par.second);
    salida += ']';
}

template <class Elemento>
void escribir(std::string& salida, const std::vector<Elemento>& lista) {
    salida += '[';
    for (std::size_t i = 0; i < lista.size(); ++i) {
        if (i > 0) salida += ',';
        escribir(salida, lista[i]);
    }
    salida += ']';
}

template <ConDescripcion Registro>
void escribir(std::string& salida, const Registro& registro) {
    salida += '{';
    bool primero = true;
    por_cada_campo<Registro>([&](const auto& campo) {
        if (!primero) salida += ',';
        primero = false;
        escribir_cadena_json(salida, campo.clave);
        salida += ':';
        escribir(salida, registro.*campo.miembro);
    });
    salida += '}';
}

template <ConDescripcion Registro>
std::string json_de(const Registro& registro) {
    std::string salida;
    escribir(salida, registro);
    return salida;
}

}  // namespace

std::string escribir_plan(const Plan& plan) {
    return json_de(plan);
}

std::string escribir_progreso(const Progreso& progreso) {
    return json_de(progreso);
}

std::string escribir_resultado(const Resultado& resultado) {
    return json_de(resultado);
}

}  // namespace tavoki
