// Cuándo vale un manifiesto firmado para una carpeta: una fila por caso, con lo que la carpeta
// recuerda, el mínimo de la compilación y la versión que llega. Y el archivo del recuerdo.
#include "actualizador/version_manifiesto.hpp"

#include <gtest/gtest.h>

#include "actualizador/lector_manifiesto.hpp"
#include "apoyo/carpeta_temporal.hpp"

namespace tavoki {
namespace {

constexpr std::int64_t ahora = 1'800'000'000;  // 2027-01-15 08:00 UTC
const std::string digest_a(64, 'a');
const std::string digest_b(64, 'b');

// One row of the table below. It carries its own clock, so no result depends on the real time.
struct Caso {
    const char* nombre;
    std::optional<VersionAceptada> recordada;
    std::uint64_t minima;
    std::optional<std::uint64_t> secuencia;
    std::string digest;
    std::optional<std::uint64_t> caduca;
    std::int64_t ahora;
    std::optional<std::string> canal;
    std::optional<std::string> rechazo;  // nada: aceptado
};

const std::string insiste = "try again later, and tell the game's staff if this goes on.";

// A version remembered for the same channel replaces the floor: with 7 remembered and a floor of
// 9, version 8 passes. One remembered for another channel counts as nothing: with 50 for beta, the
// floor of 10 still refuses 9. Expiry has an hour of tolerance, limit included: 3600 seconds late
// passes and 3601 is refused.
TEST(VersionManifiesto, each_row_is_accepted_or_refused_with_its_exact_message) {
    // Rows that offer 7 again turn on the digest: digest_a is the same patch and passes, digest_b
    // is a different patch under a used number and is refused.
    const VersionAceptada en_7{7, "live", digest_a};
    const std::string antiguo = "The patch server offers an older patch (version ";
    // Follows the expiry date, which is cut to the minute, not rounded: 3601 seconds before
    // 08:00:00 is 06:59:59, shown as 06:59.
    const std::string caducado =
        ": check that this computer's date and time are right, then try again.";
    const std::string sin_version =
        "The patch does not say which version it is, so it cannot be trusted: " + insiste;
    // clang-format off
    const Caso casos[] = {
        // nombre, recordada, mínimo, secuencia, digest, caduca, ahora, canal -> rechazo
        {"first ever, no floor",                  {},   0, 1, digest_a, {}, ahora, "live", {}},
        {"newer than remembered",                 en_7, 0, 8, digest_b, {}, ahora, "live", {}},
        {"same version, same bytes",              en_7, 0, 7, digest_a, {}, ahora, "live", {}},
        {"older than remembered",                 en_7, 0, 6, digest_a, {}, ahora, "live",
         antiguo + "6) than this client already has (version 7): try again later."},
        {"remembered wins over a lower floor",    en_7, 3, 5, digest_a, {}, ahora, "live",
         antiguo + "5) than this client already has (version 7): try again later."},
        {"remembered lets a higher floor pass",   en_7, 9, 8, digest_a, {}, ahora, "live", {}},
        {"same version, other bytes",             en_7, 0, 7, digest_b, {}, ahora, "live",
         "The patch server offers a different patch under the version this client already has "
         "(version 7): " + insiste},
        {"below the floor, nothing remembered",   {},  10, 9, digest_a, {}, ahora, "live",
         antiguo + "9) than this launcher accepts (version 10 or later): try again later."},
        {"at the floor",                          {},  10, 10, digest_a, {}, ahora, "live", {}},
        {"remembered for another channel is nothing", VersionAceptada{50, "beta", digest_a},
                                                       10, 9, digest_a, {}, ahora, "live",
         antiguo + "9) than this launcher accepts (version 10 or later): try again later."},
        {"no sequence",                           {},   0, {}, digest_a, {}, ahora, "live", sin_version},
        {"no channel",                            {},   0, 5, digest_a, {}, ahora, {}, sin_version},
        {"another channel",                       {},   0, 5, digest_a, {}, ahora, "beta",
         "The patch is for the \"beta\" channel, not this launcher's \"live\" channel: " + insiste},
        {"channel compared exactly",              {},   0, 5, digest_a, {}, ahora, "Live",
         "The patch is for the \"Live\" channel, not this launcher's \"live\" channel: " + insiste},
        {"expires in the future",                 {},   0, 5, digest_a, ahora + 60, ahora, "live", {}},
        {"expired within the hour of skew",       {},   0, 5, digest_a, ahora - 3600, ahora, "live", {}},
        {"expired past the skew",                 {},   0, 5, digest_a, ahora - 3601, ahora, "live",
         "The patch expired on 2027-01-15 06:59 UTC" + caducado},
        {"an expired newer patch is refused",     en_7, 0, 8, digest_b, 1'000'000'000, ahora, "live",
         "The patch expired on 2001-09-09 01:46 UTC" + caducado},
        {"largest expiry does not overflow",      {},   0, 5, digest_a, UINT64_MAX, ahora, "live", {}},
    };
    // clang-format on
    for (const auto& caso : casos) {
        // The fields go in as sequence, channel, expiry, which is not the order of the row's
        // columns.
        VersionManifiesto version{caso.secuencia, caso.canal, caso.caduca};
        // The fixed "live" is the launcher's own channel; the channel in the row is the one the
        // patch claims.
        auto rechazo =
            juzgar_version(version, caso.digest, caso.recordada, "live", caso.minima, caso.ahora);
        // Both sides are optional, so an accepted row must give no message at all and a refused
        // one the same text to the letter.
        EXPECT_EQ(rechazo, caso.rechazo) << caso.nombre;
    }
}

TEST(VersionManifiesto,
     the_reader_takes_the_version_keys_only_at_the_top_and_only_when_well_typed) {
    // The nested sequence 9 is there to be ignored: the row with nothing in front expects no
    // sequence, and would fail if the key were taken at any depth.
    const std::string resto =
        R"("generated":"g","count":0,"totalSize":0,"files":[],"extra":{"sequence":9})";
    // The text in delante is pasted right after the opening brace, so unless it is empty it must
    // end in a comma for the whole to be JSON.
    struct Fila {
        std::string delante;
        VersionManifiesto version;
    } filas[] = {
        {R"("sequence":42,"channel":"beta","expires":1800000000,)", {42, "beta", 1'800'000'000}},
        {"", {}},
        {R"("sequence":"42","channel":7,"expires":-1,)", {}},
        {R"("sequence":4.2,"channel":null,"expires":[1],)", {}},
        {R"("sequence":{"v":1},"channel":["live"],)", {}},
        {R"("sequence":18446744073709551615,)", {UINT64_MAX, {}, {}}},
        {R"("sequence":18446744073709551616,)", {}},
    };
    // A badly typed key reads as absent and the manifest is still accepted. 18446744073709551615
    // is the largest 64-bit value and is kept; one more does not fit and must read as absent, not
    // wrap round to 0.
    for (const auto& fila : filas) {
        auto leido = leer_manifiesto("{" + fila.delante + resto + "}");
        // Must stop the test on failure, since the next line dereferences the result.
        ASSERT_TRUE(leido.has_value()) << fila.delante << ": " << leido.error();
        EXPECT_EQ(leido->version, fila.version) << fila.delante;
    }
}

TEST(VersionAceptadaArchivo, is_written_whole_and_read_back_and_anything_else_reads_as_absent) {
    prueba::CarpetaTemporal carpeta;
    // With nothing saved yet, the record is simply absent.
    EXPECT_FALSE(leer_version_aceptada(carpeta.ruta()).has_value());
    VersionAceptada version{1'797'000'000, "live", digest_a};
    ASSERT_TRUE(guardar_version_aceptada(carpeta.ruta(), version).has_value());
    EXPECT_EQ(leer_version_aceptada(carpeta.ruta()), version);
    // Once the save has succeeded, the temporary name must be gone from the folder.
    EXPECT_FALSE(std::filesystem::exists(carpeta.ruta() / nombre_version_temporal));

    // Each text overwrites the previous one, beginning with the good record saved above, so a
    // value left over from it would show. The objects fail in one field each: a negative sequence,
    // no manifest, a sequence in quotes.
    for (const char* danado :
         {"", "{", "null", R"({"sequence":-1,"channel":"live","manifest":"a"})",
          R"({"sequence":1,"channel":"live"})",
          R"({"sequence":"1","channel":"live","manifest":"a"})"}) {
        carpeta.escribir(nombre_version, danado);
        EXPECT_FALSE(leer_version_aceptada(carpeta.ruta()).has_value()) << danado;
    }
    // Leading spaces are legal JSON, so this is a well-formed record in a file of more than 5000
    // bytes, and it is expected to read as absent.
    carpeta.escribir(nombre_version,
                     std::string(5000, ' ') + R"({"sequence":1,"channel":"live","manifest":"a"})");
    EXPECT_FALSE(leer_version_aceptada(carpeta.ruta()).has_value());
}

}  // namespace
}  // namespace tavoki
