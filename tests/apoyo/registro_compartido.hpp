#pragma once
// Lo que dos procesos que escriben a la vez en un registro con tope deben dejar (las pruebas de
// Linux y de Windows): cada línea entera; de cada escritor un tramo seguido de sus líneas que
// llega hasta la última, sin huecos; ni el archivo ni el anterior pasan del tope, y el anterior
// se rotó lleno: nadie lo apartó antes de tiempo.
#include <algorithm>
#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tavoki::prueba {

// Vacío si todo está bien; si no, lo que falla.
inline std::string revisar_registro_compartido(const std::string& anterior,
                                               const std::string& actual,
                                               const std::vector<std::string>& etiquetas,
                                               int lineas, std::uint64_t tope) {
    std::ostringstream fallos;
    if (anterior.empty()) fallos << "no rotation happened\n";
    if (anterior.size() > tope) fallos << "the previous file has " << anterior.size() << " bytes\n";
    if (actual.size() > tope) fallos << "the current file has " << actual.size() << " bytes\n";
    const std::regex forma(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[\d+\] info (\w+) line (\d+) \.{60}\r?)");
    std::map<std::string, std::vector<int>> vistas;
    std::istringstream texto(anterior + actual);
    std::size_t mas_larga = 0;
    for (std::string linea; std::getline(texto, linea);) {
        mas_larga = std::max(mas_larga, linea.size() + 1);
        std::smatch partes;
        if (!std::regex_match(linea, partes, forma)) {
            fallos << "not a whole line: " << linea << "\n";
            continue;
        }
        vistas[partes[1]].push_back(std::stoi(partes[2]));
    }
    if (!anterior.empty() && anterior.size() + mas_larga <= tope)
        fallos << "the previous file was set aside with only " << anterior.size() << " bytes\n";
    for (const auto& etiqueta : etiquetas) {
        const auto& numeros = vistas[etiqueta];
        if (numeros.empty() || numeros.back() != lineas - 1) {
            fallos << etiqueta << ": its last line is missing\n";
            continue;
        }
        for (std::size_t i = 1; i < numeros.size(); ++i)
            if (numeros[i] != numeros[i - 1] + 1)
                fallos << etiqueta << ": line " << numeros[i - 1] << " is followed by line "
                       << numeros[i] << "\n";
    }
    return fallos.str();
}

}  // namespace tavoki::prueba
