#include "actualizador/escritor_registros.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavoki {
namespace {

const std::string digest_a(64, 'a');
const std::string digest_b(64, 'b');

TEST(EscribirPlan, writes_compact_json_in_record_order_with_utf8_and_escapes) {
    Plan plan{1,
              2,
              3,
              40,
              "2024-05-01 \"beta\"",
              6,
              70,
              {{"data/ñandú.bin", digest_a, 30}, {"System/a\\b.dll", digest_b, 10}},
              {"data/viejo.txt", "SystemEN/ü.ini"}};
    EXPECT_EQ(
        escribir_plan(plan),
        R"({"al_dia":1,"nuevos":2,"distintos":3,"bytes":40,"publicado":"2024-05-01 \"beta\"",)"
        R"("total_archivos":6,"total_bytes":70,"pendientes":[)"
        R"({"path":"data/ñandú.bin","sha256":")" +
            digest_a +
            R"(","size":30},)"
            R"({"path":"System/a\\b.dll","sha256":")" +
            digest_b +
            R"(","size":10}],)"
            R"("sobrantes":["data/viejo.txt","SystemEN/ü.ini"]})");
    EXPECT_EQ(escribir_plan(Plan{}),
              R"({"al_dia":0,"nuevos":0,"distintos":0,"bytes":0,"publicado":"",)"
              R"("total_archivos":0,"total_bytes":0,"pendientes":[],"sobrantes":[]})");
}

// La página y `check --json` reciben el plan de siempre aunque el manifiesto traiga la forma
// troceada de cada archivo.
TEST(EscribirPlan, leaves_out_the_chunked_form_of_each_file) {
    Plan con_troceado;
    con_troceado.pendientes = {{"a.bin", digest_a, 3, digest_b, digest_a}, {"b.bin", digest_b, 4}};
    Plan sin_troceado = con_troceado;
    for (auto& archivo : sin_troceado.pendientes) archivo.index = archivo.object = std::nullopt;
    EXPECT_EQ(escribir_plan(con_troceado), escribir_plan(sin_troceado));
    EXPECT_EQ(escribir_plan(con_troceado).find("index"), std::string::npos);
}

TEST(EscribirProgreso, writes_compact_json_with_its_keys_in_order) {
    EXPECT_EQ(escribir_progreso(Progreso{2, 5, 300, 1000, "data/a b.dat", std::nullopt}),
              R"({"hechos":2,"total":5,"bytes_hechos":300,"bytes_total":1000,)"
              R"("archivo":"data/a b.dat","error":null})");
    EXPECT_EQ(escribir_progreso(Progreso{5, 5, 18446744073709551615u, 18446744073709551615u,
                                         "é.dat", "the server replied 404 Not Found"}),
              R"({"hechos":5,"total":5,"bytes_hechos":18446744073709551615,)"
              R"("bytes_total":18446744073709551615,"archivo":"é.dat",)"
              R"("error":"the server replied 404 Not Found"})");
}

TEST(EscribirResultado, writes_compact_json_with_failures_as_pairs) {
    EXPECT_EQ(escribir_resultado(Resultado{true, "5 file(s) updated", {}}),
              R"({"ok":true,"mensaje":"5 file(s) updated","fallidos":[]})");
    EXPECT_EQ(escribir_resultado(Resultado{
                  false,
                  "2 of 5 could not be updated",
                  {{"data/pack.dat", "the server replied 404 Not Found"}, {"a\"b", "x"}}}),
              R"({"ok":false,"mensaje":"2 of 5 could not be updated","fallidos":)"
              R"([["data/pack.dat","the server replied 404 Not Found"],["a\"b","x"]]})");
}

}  // namespace
}  // namespace tavoki
