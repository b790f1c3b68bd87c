#include "cli/clave_firma_incrustada.hpp"

#include <algorithm>

#include "actualizador/base64.hpp"
#include "actualizador/hexadecimal.hpp"

namespace tavoki {

ClaveFirmaIncrustada::ClaveFirmaIncrustada(const EscalarP256& d)
    : bruto_(reinterpret_cast<const char*>(d.data()), d.size()) {
    auto hex = hexadecimal(d);
    auto mayusculas = hex;
    std::ranges::transform(mayusculas, mayusculas.begin(),
                           [](char c) { return c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c; });
    // De los 32 bytes en base64 sólo los 42 primeros caracteres son de la clave entera: el
    // siguiente lleva ya bits de lo que venga detrás. En base64url, "-" y "_" por "+" y "/".
    auto en_base64 = base64(d).substr(0, 42);
    auto en_base64url = en_base64;
    std::ranges::replace(en_base64url, '+', '-');
    std::ranges::replace(en_base64url, '/', '_');
    formas_ = {bruto_, hex, mayusculas, en_base64};
    if (en_base64url != en_base64) formas_.push_back(en_base64url);
    for (const auto& forma : formas_) mas_larga_ = std::max(mas_larga_, forma.size());
}

bool ClaveFirmaIncrustada::en(std::string_view texto) const {
    return std::ranges::any_of(
        formas_, [&](const std::string& forma) { return texto.find(forma) != texto.npos; });
}

void ClaveFirmaIncrustada::anadir(std::string_view trozo) {
    if (hallada_ || trozo.empty()) return;
    // Lo que cruza del trozo anterior a éste, y luego el trozo entero.
    auto junta = cola_;
    junta += trozo.substr(0, std::min(trozo.size(), mas_larga_ - 1));
    hallada_ = en(junta) || en(trozo);
    auto quedan = std::min(junta.size(), mas_larga_ - 1);
    cola_ = trozo.size() >= mas_larga_ - 1 ? std::string(trozo.substr(trozo.size() - quedan))
                                           : junta.substr(junta.size() - quedan);
}

void ClaveFirmaIncrustada::anadir_der(std::string_view der) {
    hallada_ = hallada_ || der.find(bruto_) != der.npos;
}

}  // namespace tavoki
