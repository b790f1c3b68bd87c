/*
 * Decides whether a manifest's version can be accepted: a returned text is the reason to refuse
 * it, and an empty result means accepted. The checks run in order, from missing fields and channel
 * to sequence, digest and expiry, and the first failure decides the message. The later checks read
 * the optional fields that the first one has shown to be present.
 */
#include "actualizador/version_manifiesto.hpp"

#include <chrono>
#include <cstdio>

namespace tavoki {

std::string fecha_utc(std::uint64_t segundos) {
    using namespace std::chrono;
    // Splitting at the whole day gives the date, and the rest gives the time with its seconds
    // dropped: 86399 becomes "1970-01-01 23:59 UTC".
    sys_seconds instante{seconds{static_cast<std::int64_t>(segundos)}};
    auto dia = floor<days>(instante);
    year_month_day fecha{dia};
    hh_mm_ss hora{instante - dia};
    char texto[40];
    std::snprintf(texto, sizeof texto, "%04d-%02u-%02u %02d:%02d UTC", int(fecha.year()),
                  unsigned(fecha.month()), unsigned(fecha.day()), int(hora.hours().count()),
                  int(hora.minutes().count()));
    return texto;
}

std::optional<std::string> juzgar_version(const VersionManifiesto& version, std::string_view digest,
                                          const std::optional<VersionAceptada>& recordada,
                                          std::string_view canal, std::uint64_t minima,
                                          std::int64_t ahora) {
    const std::string insiste = "try again later, and tell the game's staff if this goes on.";
    if (!version.sequence || !version.channel)
        return "The patch does not say which version it is, so it cannot be trusted: " + insiste;
    if (*version.channel != canal)
        return "The patch is for the \"" + *version.channel + "\" channel, not this launcher's \"" +
               std::string(canal) + "\" channel: " + insiste;

    auto secuencia = *version.sequence;
    // Sequences are compared within one channel, so a memory from another channel counts as none
    // and minima applies instead.
    bool con_recuerdo = recordada && recordada->channel == canal;
    if (con_recuerdo && secuencia < recordada->sequence)
        return "The patch server offers an older patch (version " + std::to_string(secuencia) +
               ") than this client already has (version " + std::to_string(recordada->sequence) +
               "): try again later.";
    if (!con_recuerdo && secuencia < minima)
        return "The patch server offers an older patch (version " + std::to_string(secuencia) +
               ") than this launcher accepts (version " + std::to_string(minima) +
               " or later): try again later.";
    // The same sequence with the same digest passes, so a client can be offered the patch it
    // already has. The digests are compared as text, so both must use the same letter case.
    if (con_recuerdo && secuencia == recordada->sequence && digest != recordada->digest)
        return "The patch server offers a different patch under the version this client "
               "already has (version " +
               std::to_string(secuencia) + "): " + insiste;

    // A clock at zero or below skips the expiry check, which also keeps the cast to unsigned from
    // wrapping.
    if (version.expires && ahora > 0) {
        auto segundos = static_cast<std::uint64_t>(ahora);
        // The first comparison guards the subtraction: with expires 1000 and a clock at 900, 900 -
        // 1000 would wrap to a huge number and look expired. A delay of exactly holgura_caducidad
        // still passes.
        if (segundos > *version.expires && segundos - *version.expires > holgura_caducidad)
            return "The patch expired on " + fecha_utc(*version.expires) +
                   ": check that this computer's date and time are right, then try again.";
    }
    return std::nullopt;
}

}  // namespace tavoki
