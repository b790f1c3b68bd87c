#include "actualizador/frases_http.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tavoki {
namespace {

TEST(CodigoConFrase, writes_the_code_and_its_standard_phrase) {
    const std::pair<long, std::string> casos[] = {
        {200, "200 OK"},
        {203, "203 Non Authoritative Information"},
        {206, "206 Partial Content"},
        {404, "404 Not Found"},
        {416, "416 Range Not Satisfiable"},
        {418, "418 I'm a teapot"},
        {421, "421 Misdirected Request"},
        {451, "451 Unavailable For Legal Reasons"},
        {503, "503 Service Unavailable"},
        {511, "511 Network Authentication Required"},
        {306, "306 <unknown status code>"},
        {425, "425 <unknown status code>"},
        {599, "599 <unknown status code>"},
    };
    for (const auto& [codigo, texto] : casos) EXPECT_EQ(codigo_con_frase(codigo), texto);
}

}  // namespace
}  // namespace tavoki
