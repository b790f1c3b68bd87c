/*
 * Joins base and path, escaping byte by byte; base is copied as it is, and slashes in path stay as
 * separators.
 */
#include "actualizador/url_archivo.hpp"

#include <span>

#include "actualizador/hexadecimal.hpp"

namespace tavoki {

std::string url_archivo(std::string_view base, std::string_view path) {
    std::string url(base);
    url += "/files/";
    for (char c : path) {
        auto b = static_cast<unsigned char>(c);
        // Escaping "%" itself keeps a literal "%20" in a name from being read as a space.
        bool codificar = b <= 0x20 || b >= 0x7F || c == '"' || c == '#' || c == '%' || c == '<' ||
                         c == '>' || c == '?' || c == '`' || c == '{' || c == '}';
        if (codificar) {
            url += '%';
            anadir_hexadecimal(url, std::span(&b, 1), LetrasHex::mayusculas);
        } else {
            url += c;
        }
    }
    return url;
}

}  // namespace tavoki
