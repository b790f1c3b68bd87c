/*
 * Turns a failed curl transfer into a short English phrase, first from the wording of the error
 * text and then from the result code. The text goes first because one code, such as a failed peer
 * verification, covers several causes that only the message tells apart. Both steps share one
 * case-insensitive substring search, and no state is kept between calls.
 */
#include "actualizador/causa_fallo.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace tavoki {
namespace {

bool contiene(std::string_view texto, std::string_view buscado) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 give where char is signed.
    auto minuscula = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    // An empty range means not found, so an empty `buscado` also gives false.
    return !std::ranges::search(texto, buscado, minuscula).empty();
}

}  // namespace

std::string causa_fallo(CURLcode codigo, std::string_view texto_error) {
    // Los textos de OpenSSL y de Schannel (con su código de Windows) para lo mismo.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> textos{{
        {"CONNECT tunnel failed", "proxy refused the tunnel"},
        {"expired", "certificate expired"},
        {"CERT_E_EXPIRED", "certificate expired"},
        {"0x80090328", "certificate expired"},
        {"no alternative certificate subject name", "name mismatch"},
        {"does not match", "name mismatch"},
        {"CERT_E_CN_NO_MATCH", "name mismatch"},
        {"0x800b010f", "name mismatch"},
        {"unable to get local issuer", "unknown authority"},
        {"self-signed", "unknown authority"},
        {"self signed", "unknown authority"},
        {"UNTRUSTED_ROOT", "unknown authority"},
        // Schannel: la cadena no llega a ninguna de las raíces dadas.
        {"CERT_TRUST_IS_PARTIAL_CHAIN", "unknown authority"},
        {"CERT_TRUST_IS_NOT_TIME_VALID", "certificate expired"},
    }};
    // The first row that matches wins, whatever the code: a text with both "expired" and
    // "self-signed" gives "certificate expired".
    for (const auto& [patron, causa] : textos)
        if (contiene(texto_error, patron)) return std::string(causa);
    switch (codigo) {
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "proxy host name not resolved";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "host name not resolved";
        case CURLE_COULDNT_CONNECT:
            return contiene(texto_error, "timed out") ? "connect timed out" : "connection refused";
        case CURLE_OPERATION_TIMEDOUT:
            return "timed out";
        // curl reports only that a callback stopped the transfer, so this phrase holds while the
        // read timeout is the callbacks' sole reason to abort.
        case CURLE_ABORTED_BY_CALLBACK:
            return "no data within the read timeout";
        case CURLE_PEER_FAILED_VERIFICATION:
            return contiene(texto_error, "0x800b0109") ? "unknown authority"
                                                       : "certificate not accepted";
        case CURLE_SSL_CONNECT_ERROR:
            return "TLS handshake failed";
        case CURLE_SSL_CACERT_BADFILE:
            return "no usable trusted roots";
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return "connection broken";
        case CURLE_GOT_NOTHING:
            return "empty reply";
        case CURLE_TOO_MANY_REDIRECTS:
            return "too many redirects";
        // curl gives this code when the write callback does not accept all the bytes handed to it.
        case CURLE_WRITE_ERROR:
            return "stopped by the launcher";
        default:
            break;
    }
    return curl_easy_strerror(codigo);
}

}  // namespace tavoki
