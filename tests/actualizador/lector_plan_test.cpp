/*
 * Checks that leer_plan accepts what escribir_plan produces and refuses anything of the wrong
 * shape with an exact message. Each test but the last starts from a plan written by escribir_plan
 * and parsed back, so the writer and the reader are held to the same key names. The refused cases
 * damage one field of that valid JSON through a JSON pointer, which leaves a single cause for each
 * error.
 */
#include "actualizador/lector_plan.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "actualizador/escritor_registros.hpp"

namespace tavoki {
namespace {

const std::string digest_a(64, 'a');
const std::string digest_b(64, 'b');

// The values are picked to break a careless round trip: the largest u64 would lose digits if it
// passed through a double, and the line break, quotes, tab and accented letters need correct
// escaping and UTF-8.
TEST(LeerPlan, reads_back_exactly_what_escribir_plan_wrote) {
    Plan plan{7,
              1,
              1,
              18446744073709551615u,
              "héllo\n\"x\"",
              9,
              123,
              {{"a b/ç.txt", digest_a, 18446744073709551615u}, {"x", digest_b, 0}},
              {"data/z", "System/\t"}};
    auto leido = leer_plan(nlohmann::json::parse(escribir_plan(plan)));
    ASSERT_TRUE(leido.has_value()) << leido.error();
    EXPECT_EQ(*leido, plan);
}

TEST(LeerPlan, ignores_extra_keys) {
    // The plan claims 5 bytes with nothing pending, and the reader must return that figure instead
    // of working it out from the entries.
    auto valor = nlohmann::json::parse(escribir_plan(Plan{0, 0, 0, 5, "", 0, 0, {}, {"a"}}));
    valor["otra"] = {{"cosa", nlohmann::json::array({1, 2})}};
    auto leido = leer_plan(valor);
    ASSERT_TRUE(leido.has_value()) << leido.error();
    EXPECT_EQ(leido->bytes, 5u);
}

struct CasoPlan {
    const char* nombre;
    // With `quitar` the last part must be an object key, since it is erased by name.
    std::string cambio;    // puntero JSON del campo tocado
    nlohmann::json valor;  // null con `quitar`
    bool quitar;
    std::string descripcion;
};

// Keeps failure reports readable by printing the case name instead of the raw struct.
void PrintTo(const CasoPlan& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class PlanRechazado : public testing::TestWithParam<CasoPlan> {};

TEST_P(PlanRechazado, fails_with_the_exact_description) {
    // One pending entry and one leftover are needed so that pointers such as
    // "/pendientes/0/sha256" and "/sobrantes/0" lead to something that exists.
    Plan plan{0, 0, 0, 1, "", 0, 0, {{"a", digest_a, 1}}, {"b"}};
    auto valor = nlohmann::json::parse(escribir_plan(plan));
    nlohmann::json::json_pointer puntero(GetParam().cambio);
    // Erasing and writing null are different faults: a removed key must give "missing field", a
    // null one "invalid type".
    if (GetParam().quitar)
        valor.at(puntero.parent_pointer()).erase(puntero.back());
    else
        valor[puntero] = GetParam().valor;
    auto leido = leer_plan(valor);
    ASSERT_FALSE(leido.has_value());
    EXPECT_EQ(leido.error(), GetParam().descripcion);
}

INSTANTIATE_TEST_SUITE_P(
    Reglas, PlanRechazado,
    testing::Values(CasoPlan{"missing_sobrantes", "/sobrantes", nullptr, true,
                             "missing field `sobrantes`"},
                    CasoPlan{"missing_al_dia", "/al_dia", nullptr, true, "missing field `al_dia`"},
                    CasoPlan{"entry_missing_sha256", "/pendientes/0/sha256", nullptr, true,
                             "missing field `sha256`"},
                    CasoPlan{"negative_bytes", "/bytes", -3, false,
                             "invalid value: integer `-3`, expected u64"},
                    CasoPlan{"fractional_bytes", "/bytes", 2.5, false,
                             "invalid type: floating point `2.5`, expected u64"},
                    CasoPlan{"boolean_bytes", "/bytes", true, false,
                             "invalid type: boolean `true`, expected u64"},
                    CasoPlan{"numeric_sobrante", "/sobrantes/0", 3, false,
                             "invalid type: integer `3`, expected a string"},
                    CasoPlan{"null_pendientes", "/pendientes", nullptr, false,
                             "invalid type: null, expected a sequence"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// The kind of the value has to be checked before its fields, otherwise an empty array would be
// reported as a missing field.
TEST(LeerPlan, refuses_a_value_that_is_not_an_object) {
    auto leido = leer_plan(nlohmann::json::array());
    ASSERT_FALSE(leido.has_value());
    EXPECT_EQ(leido.error(), "invalid type: sequence, expected struct Plan");
}

}  // namespace
}  // namespace tavoki
