/*
 * Checks the cache from its JSON text up to the file in the client folder. `leer_cache` and
 * `escribir_cache` are tested on strings alone, then `guardar_cache` and `cargar_cache` on a
 * temporary folder. Reading is all or nothing: damaged text gives an empty cache and not a partial
 * one. Saving reports no failure, so those tests look at what is left on disk.
 */
#include "actualizador/cache.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include "apoyo/carpeta_temporal.hpp"

namespace tavoki {

// Lets GoogleTest show a cache as its JSON when a comparison fails. It sits outside the unnamed
// namespace, next to the type, so that lookup by argument finds it.
void PrintTo(const Cache& cache, std::ostream* salida) {
    *salida << escribir_cache(cache);
}

namespace {

namespace fs = std::filesystem;

// 64 characters, the length of a SHA-256 in hexadecimal.
const std::string digest_a(64, 'a');
const std::string digest_b(64, 'b');
// All 128 bits set, the same number as the decimal text below.
constexpr Nanos nanos_maximo = ~Nanos{0};
const std::string texto_nanos_maximo = "340282366920938463463374607431768211455";  // 2^128 - 1

// Pastes size and time in unquoted and unescaped, so a case can put "-0", "1e3" or a quoted "1"
// where a number belongs. With "a", "1", "2" and a digest it gives "a":[1,2,"aaa..."].
std::string miembro(const std::string& path, const std::string& tamano, const std::string& hora,
                    const std::string& digest) {
    return "\"" + path + "\":[" + tamano + "," + hora + ",\"" + digest + "\"]";
}

// An empty `esperada` means that the text is refused, except in the case "empty_object", where it
// is the true content.
struct CasoFormato {
    const char* nombre;
    std::string texto;
    Cache esperada;
};

void PrintTo(const CasoFormato& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class FormatoCache : public testing::TestWithParam<CasoFormato> {};

TEST_P(FormatoCache, loads_all_or_nothing) {
    EXPECT_EQ(leer_cache(GetParam().texto), GetParam().esperada);
}

// Built from `digest_a`, so it must stay below it: these constants are initialised in the order in
// which they are written.
const std::string bueno = miembro("a", "1", "2", digest_a);
const Cache solo_a = {{"a", {{1, 2}, digest_a}}};

// Many refused cases sit one step beyond a valid one: 18446744073709551616 is 2^64, one more than
// a size can hold, and the time ending in 456 is 2^128, one more than the largest time.
// "size_as_a_string" puts a good member before the bad one to show that the good one is dropped
// too. The bytes C0 AF are a two-byte spelling of "/", which UTF-8 forbids. GoogleTest builds test
// names from `nombre`, so each must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Casos, FormatoCache,
    testing::Values(
        CasoFormato{"valid", "{" + bueno + "}", solo_a}, CasoFormato{"empty_object", "{}", {}},
        CasoFormato{"whitespace_around", " \n{ " + bueno + " }\r\n\t", solo_a},
        CasoFormato{"array_at_the_top", "[]", {}},
        CasoFormato{"four_elements", "{\"a\":[1,2,\"" + digest_a + "\",4]}", {}},
        CasoFormato{"two_elements", "{\"a\":[1,2]}", {}},
        CasoFormato{
            "size_as_a_string", "{" + bueno + "," + miembro("b", "\"1\"", "2", digest_b) + "}", {}},
        CasoFormato{"negative_size", "{" + miembro("a", "-1", "2", digest_a) + "}", {}},
        CasoFormato{"minus_zero_size", "{" + miembro("a", "-0", "2", digest_a) + "}", {}},
        CasoFormato{"size_with_an_exponent", "{" + miembro("a", "1e3", "2", digest_a) + "}", {}},
        CasoFormato{
            "size_beyond_u64", "{" + miembro("a", "18446744073709551616", "2", digest_a) + "}", {}},
        CasoFormato{"fractional_time", "{" + miembro("a", "1", "2.0", digest_a) + "}", {}},
        CasoFormato{
            "time_with_a_large_exponent", "{" + miembro("a", "1", "1e30", digest_a) + "}", {}},
        CasoFormato{"null_time", "{" + miembro("a", "1", "null", digest_a) + "}", {}},
        CasoFormato{"largest_time",
                    "{" + miembro("a", "18446744073709551615", texto_nanos_maximo, digest_a) + "}",
                    {{"a", {{18446744073709551615u, nanos_maximo}, digest_a}}}},
        CasoFormato{
            "time_of_2_to_the_128",
            "{" + miembro("a", "1", "340282366920938463463374607431768211456", digest_a) + "}",
            {}},
        CasoFormato{
            "time_of_40_digits",
            "{" + miembro("a", "1", "1000000000000000000000000000000000000000", digest_a) + "}",
            {}},
        CasoFormato{"numeric_digest", "{\"a\":[1,2,3]}", {}},
        CasoFormato{"repeated_path_keeps_the_last",
                    "{" + miembro("a", "9", "9", digest_b) + "," + bueno + "}", solo_a},
        CasoFormato{"byte_order_mark", "\xEF\xBB\xBF{" + bueno + "}", {}},
        CasoFormato{"text_after_the_object", "{" + bueno + "}x", {}},
        CasoFormato{"invalid_utf8", "{" + miembro("a\xFF", "1", "2", digest_a) + "}", {}},
        CasoFormato{"overlong_utf8", "{" + miembro("a\xC0\xAF", "1", "2", digest_a) + "}", {}},
        CasoFormato{"utf8_cut_at_the_end", "{\"a\xF0", {}},
        CasoFormato{
            "lone_surrogate_escape", "{" + miembro("a\\udc00", "1", "2", digest_a) + "}", {}},
        CasoFormato{"unicode_escape",
                    "{" + miembro("\\u00f1", "1", "2", digest_a) + "}",
                    {{"ñ", {{1, 2}, digest_a}}}},
        CasoFormato{"nul_after_the_object", "{" + bueno + "}" + std::string(1, '\0'), {}},
        CasoFormato{"empty_text", "", {}}, CasoFormato{"cut_short", "{" + bueno, {}}),
    [](const auto& info) { return std::string(info.param.nombre); });

// The two members are deliberately not in byte order, where "System" would come before "data", so
// a writer that sorted them would fail. The "ñ" stays as it is, while the quotes in the name keep
// their backslashes.
TEST(EscribirCache, writes_compact_json_in_reading_order_and_reads_back_equal) {
    EXPECT_EQ(escribir_cache({}), "{}");
    auto ejemplo = "\"data/ñ \\\"q\\\".bin\":[5," + texto_nanos_maximo + ",\"" + digest_a + "\"]";
    std::string leido = "{" + ejemplo + "," + miembro("System/x.dll", "0", "0", digest_b) + "}";
    Cache cache = leer_cache(leido);
    // A refused text would give an empty cache, so the test stops here instead of comparing
    // nothing.
    ASSERT_EQ(cache.size(), 2u);
    EXPECT_EQ(escribir_cache(cache), leido);  // sin cambios, el archivo no cambia

    // Lo sustituido sigue en su sitio; lo nuevo va detrás.
    cache.anotar("System/x.dll", {{1, 2}, digest_a});
    cache.anotar("a", {{3, 4}, digest_b});
    std::string texto = escribir_cache(cache);
    EXPECT_EQ(texto, "{" + ejemplo + "," + miembro("System/x.dll", "1", "2", digest_a) + "," +
                         miembro("a", "3", "4", digest_b) + "}");
    EXPECT_EQ(leer_cache(texto), cache);
}

// A difference of 100 ns or of one byte is enough to distrust the stored digest, and "A" does not
// find the entry of "a".
TEST(DigestFresco, trusts_only_an_exact_size_and_time_match) {
    Cache cache;
    cache.anotar("a", {{10, 1'000'000'000}, digest_a});
    auto fresco = [&](const std::string& path, EstadoArchivo estado) {
        return digest_fresco(cache, path, estado);
    };
    EXPECT_EQ(fresco("a", {10, 1'000'000'000}), digest_a);
    EXPECT_EQ(fresco("a", {10, 1'000'000'100}), std::nullopt);
    EXPECT_EQ(fresco("a", {11, 1'000'000'000}), std::nullopt);
    EXPECT_EQ(fresco("A", {10, 1'000'000'000}), std::nullopt);
    // Noting a known path again replaces its entry, so the size stays at 1.
    cache.anotar("a", {{10, 1'000'000'100}, digest_b});
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(fresco("a", {10, 1'000'000'100}), digest_b);
}

TEST(GuardarCache, saves_into_the_folder_and_loads_back) {
    prueba::CarpetaTemporal carpeta;
    // The time 2^100 + 7 does not fit in 64 bits and would come back changed if any step narrowed
    // it.
    Cache cache = {{"data/é.bin", {{3, (Nanos{1} << 100) + 7}, digest_a}}};
    guardar_cache(carpeta.ruta(), cache);
    EXPECT_EQ(carpeta.leer(nombre_cache), escribir_cache(cache));
    EXPECT_FALSE(fs::exists(carpeta.ruta() / nombre_cache_temporal));
    EXPECT_EQ(cargar_cache(carpeta.ruta()), cache);

    // Saving an empty cache replaces the old content with "{}".
    guardar_cache(carpeta.ruta(), {});
    EXPECT_EQ(carpeta.leer(nombre_cache), "{}");
    EXPECT_EQ(cargar_cache(carpeta.ruta()), Cache{});
}

TEST(CargarCache, gives_an_empty_cache_for_a_missing_or_damaged_file) {
    prueba::CarpetaTemporal carpeta;
    EXPECT_EQ(cargar_cache(carpeta.ruta()), Cache{});
    // The member "a" is valid, but "b" lacks its digest, so neither is loaded.
    carpeta.escribir(nombre_cache, "{\"a\":[1,2,\"" + digest_a + "\"],\"b\":[1,2]}");
    EXPECT_EQ(cargar_cache(carpeta.ruta()), Cache{});
}

TEST(CargarCache, reads_a_large_file_whole_and_refuses_anything_after_it) {
    // Unos 2 MiB y 20.000 miembros, leídos de una vez y en su sitio.
    Cache grande;
    for (int i = 0; i < 20'000; ++i)
        grande.anotar("data/f" + std::to_string(i) + ".bin",
                      {{std::uint64_t(i), Nanos(i)}, digest_a});
    std::string texto = escribir_cache(grande);
    prueba::CarpetaTemporal carpeta;
    carpeta.escribir(nombre_cache, texto);
    EXPECT_EQ(cargar_cache(carpeta.ruta()), grande);
    // The explicit lengths keep the NUL bytes, which would otherwise end the literal. A loader
    // that stopped at the first NUL would wrongly accept two of these.
    for (const std::string& detras :
         {std::string(1, '\0'), std::string("\0{}", 3), std::string(" x")}) {
        carpeta.escribir(nombre_cache, texto + detras);
        EXPECT_EQ(cargar_cache(carpeta.ruta()), Cache{}) << testing::PrintToString(detras);
    }
    // Cuts off the closing brace.
    carpeta.escribir(nombre_cache, texto.substr(0, texto.size() - 1));
    EXPECT_EQ(cargar_cache(carpeta.ruta()), Cache{});
}

TEST(GuardarCache, a_failed_write_leaves_the_old_cache_untouched) {
    prueba::CarpetaTemporal carpeta;
    carpeta.escribir(nombre_cache, "{}");
    // Una carpeta con el nombre del temporal impide crearlo, también a root.
    fs::create_directory(carpeta.ruta() / nombre_cache_temporal);
    // The failure shows neither as an exception nor as damage to the existing file.
    guardar_cache(carpeta.ruta(), {{"a", {{1, 2}, digest_a}}});
    EXPECT_EQ(carpeta.leer(nombre_cache), "{}");
}

// Windows no tiene carpetas de sólo lectura por permisos: sólo en POSIX.
#ifndef _WIN32
TEST(GuardarCache, into_a_read_only_folder_leaves_no_cache_and_does_not_throw) {
    prueba::CarpetaTemporal carpeta;
    // The owner can list and enter the folder but not create anything in it.
    fs::permissions(carpeta.ruta(), fs::perms::owner_read | fs::perms::owner_exec);
    // Root ignores these permissions, so the save would succeed and the checks below would fail.
    if (access(carpeta.ruta().c_str(), W_OK) == 0)
        GTEST_SKIP() << "the process may write into read-only folders (root)";
    EXPECT_NO_THROW(guardar_cache(carpeta.ruta(), {{"a", {{1, 2}, digest_a}}}));
    EXPECT_FALSE(fs::exists(carpeta.ruta() / nombre_cache));
    EXPECT_FALSE(fs::exists(carpeta.ruta() / nombre_cache_temporal));
}
#endif

// The save neither throws nor creates the folder it was given.
TEST(GuardarCache, into_a_missing_folder_does_nothing) {
    prueba::CarpetaTemporal carpeta;
    EXPECT_NO_THROW(guardar_cache(carpeta.ruta() / "no-existe", {{"a", {{1, 2}, digest_a}}}));
    EXPECT_FALSE(fs::exists(carpeta.ruta() / "no-existe"));
}

}  // namespace
}  // namespace tavoki
