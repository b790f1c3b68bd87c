/*
 * Runs a table of texts and their expected JSON literals, quotes included, through both
 * cadena_json and escribir_cadena_json, so the two must agree.
 */
#include "plataforma/cadena_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tavoki {
namespace {

TEST(CadenaJson, escapes_what_json_requires_and_replaces_bytes_that_are_not_utf8) {
    const std::string reemplazo = "\xEF\xBF\xBD";  // U+FFFD
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"", R"("")"},
        {"data/pack.dat", R"("data/pack.dat")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\b", R"("a\\b")"},
        {std::string("\n\t\x01\0", 4), R"("\n\t\u0001\u0000")"},
        {"\x7F", "\"\x7F\""},
        {"ñandú €", "\"ñandú €\""},
        {"a\xFFz", "\"a" + reemplazo + "z\""},
        {"\x80", "\"" + reemplazo + "\""},
    };
    for (const auto& [texto, esperado] : casos) {
        EXPECT_EQ(cadena_json(texto), esperado) << texto;
        // Starts with "x" to prove that the text is appended and what was there stays: an empty
        // text must leave x followed by two quotes.
        std::string salida = "x";
        escribir_cadena_json(salida, texto);
        EXPECT_EQ(salida, "x" + esperado);
    }
}

}  // namespace
}  // namespace tavoki
