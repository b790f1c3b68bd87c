/*
 * Pins down how leer_manifiesto turns manifest text into a Manifiesto or into an exact error
 * string. Small helpers splice raw JSON fragments together, so a test can put a malformed number,
 * key or byte at one chosen spot while the rest stays well formed. Two parameterized suites carry
 * the tables, one of refused texts with their messages and one of optional entry keys that are
 * dropped when badly written. The remaining tests cover key order, ignored keys, nesting depth,
 * and limits that must still be accepted.
 */
#include "actualizador/lector_manifiesto.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavoki {
namespace {

const std::string digest_a(64, 'a');

// Manifiesto completo con `count`, `totalSize` y el resto del texto a elegir.
std::string manifiesto(const std::string& count, const std::string& total,
                       const std::string& archivos = "[]") {
    // The arguments are pasted as JSON source, not as values. That is how "1.5e9", "-0" or a
    // quoted "123" reach the reader exactly as written, where a JSON library would have normalised
    // or refused them first.
    return R"({"generated":"2024-05-01T10:00:00Z","count":)" + count + R"(,"totalSize":)" + total +
           R"(,"files":)" + archivos + "}";
}

std::string entrada(const std::string& path, const std::string& size) {
    return R"({"path":")" + path + R"(","sha256":")" + digest_a + R"(","size":)" + size + "}";
}

struct CasoRechazado {
    // Also becomes the suffix of the generated test name, so it must be unique in its table and
    // use only letters, digits and underscores.
    const char* nombre;
    std::string texto;
    // Compared character by character, so rewording a message in the reader means changing the
    // table too.
    std::string descripcion;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure; without
// it the report would show the bytes of the struct.
void PrintTo(const CasoRechazado& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class ManifiestoRechazado : public testing::TestWithParam<CasoRechazado> {};

TEST_P(ManifiestoRechazado, fails_with_the_exact_description) {
    auto leido = leer_manifiesto(GetParam().texto);
    // Must stop the test here, because error() may only be read when there is no value.
    ASSERT_FALSE(leido.has_value());
    EXPECT_EQ(leido.error(), GetParam().descripcion);
}

// Byte positions in the messages count from zero. In "invalid_utf8" the text up to and including
// the opening bracket of the list takes 69 bytes, the start of the entry up to the opening quote
// of the path takes 9 and the letter a takes 1, so the bad byte is at 79. In "trailing_comma" the
// same 69 bytes are followed by an entry of 97 and a comma at 166, which leaves the closing
// bracket at 167. Changing the template in manifiesto or entrada, even the fixed date, shifts
// these numbers.
INSTANTIATE_TEST_SUITE_P(
    Reglas, ManifiestoRechazado,
    testing::Values(
        CasoRechazado{"missing_files", R"({"generated":"x","count":0,"totalSize":0})",
                      "missing field `files`"},
        CasoRechazado{"missing_size_in_an_entry",
                      manifiesto("1", "1", R"([{"path":"a","sha256":"b"}])"),
                      "missing field `size`"},
        CasoRechazado{"repeated_key",
                      R"({"generated":"x","count":0,"count":1,"totalSize":0,"files":[]})",
                      "duplicate field `count`"},
        CasoRechazado{
            "repeated_key_inside_an_ignored_value",
            R"({"extra":{"v":1,"v":2},"generated":"x","count":0,"totalSize":0,"files":[]})",
            "duplicate field `v`"},
        CasoRechazado{"repeated_key_in_an_entry",
                      manifiesto("1", "1", R"([{"path":"a","path":"b","sha256":"c","size":1}])"),
                      "duplicate field `path`"},
        CasoRechazado{"exponent", manifiesto("1", "1.5e9"),
                      "invalid type: floating point `1500000000.0`, expected u64"},
        CasoRechazado{"fraction", manifiesto("1", "10.0"),
                      "invalid type: floating point `10.0`, expected u64"},
        CasoRechazado{"digits_in_quotes", manifiesto("1", R"("123")"),
                      "invalid type: string \"123\", expected u64"},
        CasoRechazado{"negative", manifiesto("1", "-1"),
                      "invalid value: integer `-1`, expected u64"},
        CasoRechazado{"minus_zero", manifiesto("-0", "1"),
                      "invalid type: floating point `-0.0`, expected u64"},
        CasoRechazado{"u64_max_plus_one", manifiesto("18446744073709551616", "1"),
                      "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
        CasoRechazado{"null_size", manifiesto("1", "1", "[" + entrada("a", "null") + "]"),
                      "invalid type: null, expected u64"},
        CasoRechazado{"null_generated", R"({"generated":null,"count":0,"totalSize":0,"files":[]})",
                      "invalid type: null, expected a string"},
        CasoRechazado{"numeric_path", manifiesto("1", "1", R"([{"path":5,"sha256":"b","size":1}])"),
                      "invalid type: integer `5`, expected a string"},
        CasoRechazado{"files_as_an_object", manifiesto("1", "1", "{}"),
                      "invalid type: map, expected a sequence"},
        CasoRechazado{"entry_as_a_string", manifiesto("1", "1", R"(["a"])"),
                      "invalid type: string \"a\", expected struct ArchivoRemoto"},
        CasoRechazado{"array_at_the_top", "[]",
                      "invalid type: sequence, expected struct Manifiesto"},
        CasoRechazado{"byte_order_mark", "\xEF\xBB\xBF" + manifiesto("0", "0"),
                      "expected value, found a byte-order mark"},
        CasoRechazado{"text_after_the_object", manifiesto("0", "0") + " x", "trailing characters"},
        CasoRechazado{"second_value", manifiesto("0", "0") + "{}", "trailing characters"},
        CasoRechazado{"nesting_past_the_depth_limit",
                      R"({"extra":)" + std::string(200, '[') + std::string(200, ']') + "}",
                      "recursion limit exceeded"},
        CasoRechazado{"empty", "", "EOF while parsing a value"},
        CasoRechazado{"only_whitespace", " \n", "EOF while parsing a value"},
        CasoRechazado{"cut_inside_a_string", manifiesto("0", "0").substr(0, 20),
                      "EOF while parsing a string"},
        CasoRechazado{"invalid_utf8", manifiesto("1", "1", "[" + entrada("a\xFF", "1") + "]"),
                      "Invalid encoding in string at byte 79"},
        CasoRechazado{"utf8_encoded_surrogate",
                      manifiesto("1", "1", "[" + entrada("a\xED\xA0\x80", "1") + "]"),
                      "Invalid encoding in string at byte 79"},
        CasoRechazado{"lone_surrogate_escape",
                      manifiesto("1", "1", "[" + entrada("a\\udc00", "1") + "]"),
                      "lone leading surrogate in hex escape"},
        CasoRechazado{"nul_after_the_object", manifiesto("0", "0") + std::string(1, '\0'),
                      "trailing characters"},
        CasoRechazado{"trailing_comma", manifiesto("0", "0", "[" + entrada("a", "1") + ",]"),
                      "Invalid value at byte 167"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// The keys come in reverse of the usual order and the entries are not sorted by path, so a reader
// that depended on key position or sorted the files would fail the comparison.
TEST(LeerManifiesto, reads_every_field_in_any_key_order_and_keeps_file_order) {
    auto leido =
        leer_manifiesto(R"({"files":[)" + entrada("b/é.txt", "7") + "," + entrada("a.txt", "0") +
                        R"(],"totalSize":7,"count":2,"generated":"hoy"})");
    ASSERT_TRUE(leido.has_value()) << leido.error();
    Manifiesto esperado{"hoy", 2, 7, {{"b/é.txt", digest_a, 7}, {"a.txt", digest_a, 0}}};
    EXPECT_EQ(*leido, esperado);
}

// Unknown keys appear both at the top and inside an entry, holding an object, a null and an array.
// The entry's sha256 is just "d" and is still accepted: the reader takes that field as any string,
// unlike the optional digests tested further down.
TEST(LeerManifiesto, skips_unknown_keys_whatever_their_value) {
    auto leido = leer_manifiesto(
        R"({"version":{"major":[1,{"x":null}]},"generated":"g","count":1,"totalSize":3,)"
        R"("extra":null,"files":[{"path":"a","sha256":"d","size":3,"mode":[7]}]})");
    ASSERT_TRUE(leido.has_value()) << leido.error();
    EXPECT_EQ(*leido, (Manifiesto{"g", 1, 3, {{"a", "d", 3}}}));
}

// The 127 arrays sit inside the outer object, which makes 128 open levels, and that must still be
// read. The table of refused texts uses 200 arrays to go past the limit.
TEST(LeerManifiesto, skips_unknown_values_nested_up_to_the_depth_limit) {
    auto leido = leer_manifiesto(R"({"extra":)" + std::string(127, '[') + std::string(127, ']') +
                                 R"(,"generated":"g","count":0,"totalSize":0,"files":[]})");
    ASSERT_TRUE(leido.has_value()) << leido.error();
}

// Count says 5 while the list holds three entries; both are handed over as they are, so a caller
// must not use count as the length of files.
TEST(LeerManifiesto, takes_count_as_stated_without_comparing_it_with_files) {
    auto leido = leer_manifiesto(manifiesto(
        "5", "30",
        "[" + entrada("a", "10") + "," + entrada("b", "10") + "," + entrada("c", "10") + "]"));
    ASSERT_TRUE(leido.has_value()) << leido.error();
    EXPECT_EQ(leido->count, 5u);
    EXPECT_EQ(leido->files.size(), 3u);
}

// La forma troceada que añade `publish`: un lanzador que no la usa lee el mismo registro de
// siempre, y sólo un digest bien escrito, dentro de una entrada, cuenta.
struct CasoTroceado {
    const char* nombre;
    // Pasted straight after the size value, so a non-empty text must begin with a comma.
    std::string claves;  // lo que sigue a "size" en la entrada
    std::optional<std::string> index;
    std::optional<std::string> object;
};

void PrintTo(const CasoTroceado& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class ClavesTroceadas : public testing::TestWithParam<CasoTroceado> {};

const std::string digest_b(64, 'b');
// Uses all sixteen lower-case hex digits, four times over, so a check that missed one of them
// would show up.
const std::string digest_c = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A badly written optional key must not make the read fail, hence the assertion on success before
// looking at the entry. The two keys are judged separately: in the "number" case index is 5 and is
// dropped, while the valid object beside it is kept.
TEST_P(ClavesTroceadas, are_read_only_when_well_formed_and_leave_the_record_as_before) {
    const auto& caso = GetParam();
    auto leido = leer_manifiesto(
        R"({"generated":"g","count":1,"totalSize":3,"files":[{"path":"a","sha256":")" + digest_a +
        R"(","size":3)" + caso.claves + "}]}");
    ASSERT_TRUE(leido.has_value()) << leido.error();
    ASSERT_EQ(leido->files.size(), 1u);
    const auto& archivo = leido->files[0];
    EXPECT_EQ(archivo.path, "a");
    EXPECT_EQ(archivo.sha256, digest_a);
    EXPECT_EQ(archivo.size, 3u);
    EXPECT_EQ(archivo.index, caso.index);
    EXPECT_EQ(archivo.object, caso.object);
}

// Length is tested on both sides of 64, with 63 characters in "short_object" and 65 in
// "long_index". Upper-case B is refused although it is a hex digit. In "null_and_object" and
// "array" a valid digest sits one level too deep and must not be picked up.
INSTANTIATE_TEST_SUITE_P(
    Reglas, ClavesTroceadas,
    testing::Values(
        CasoTroceado{"none", "", {}, {}},
        CasoTroceado{"both", R"(,"index":")" + digest_b + R"(","object":")" + digest_c + R"(")",
                     digest_b, digest_c},
        CasoTroceado{"object_before_index_and_others_between",
                     R"(,"object":")" + digest_c + R"(","mode":[1],"index":")" + digest_b + R"(")",
                     digest_b, digest_c},
        CasoTroceado{"upper_case_index", R"(,"index":")" + std::string(64, 'B') + R"(")", {}, {}},
        CasoTroceado{"short_object", R"(,"object":")" + digest_c.substr(1) + R"(")", {}, {}},
        CasoTroceado{"long_index", R"(,"index":")" + digest_b + R"(0")", {}, {}},
        CasoTroceado{"not_hex", R"(,"index":")" + std::string(64, 'g') + R"(")", {}, {}},
        CasoTroceado{"number", R"(,"index":5,"object":")" + digest_c + R"(")", {}, digest_c},
        CasoTroceado{
            "null_and_object", R"(,"index":null,"object":{"x":")" + digest_c + R"("})", {}, {}},
        CasoTroceado{"array", R"(,"object":[")" + digest_c + R"("])", {}, {}}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Both keys hold valid digests but stand outside any entry, so they count as unknown keys and must
// not leak into the file that follows.
TEST(LeerManifiesto, takes_no_chunked_key_from_the_top_of_the_manifest) {
    auto leido = leer_manifiesto(R"({"index":")" + digest_b + R"(","object":")" + digest_b +
                                 R"(","generated":"g","count":1,"totalSize":1,"files":[)" +
                                 entrada("a", "1") + "]}");
    ASSERT_TRUE(leido.has_value()) << leido.error();
    EXPECT_EQ(*leido, (Manifiesto{"g", 1, 1, {{"a", digest_a, 1}}}));
}

// 18446744073709551615 is the last value that fits; one more is refused in the table above as a
// floating point number. The total is also accepted with an empty list, so it is not checked
// against the files.
TEST(LeerManifiesto, accepts_the_largest_u64_and_json_whitespace_around_the_object) {
    auto leido = leer_manifiesto(" \t\r\n" + manifiesto("0", "18446744073709551615") + "\n\n ");
    ASSERT_TRUE(leido.has_value()) << leido.error();
    EXPECT_EQ(leido->total_size, 18446744073709551615u);
    EXPECT_TRUE(leido->files.empty());
}

}  // namespace
}  // namespace tavoki
