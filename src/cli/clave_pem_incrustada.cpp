#include "cli/clave_pem_incrustada.hpp"

#include <algorithm>

#include "actualizador/base64.hpp"

namespace tavoki {
namespace {

// Una línea de marca cabe de sobra; de una más larga basta su final para ver un BEGIN.
constexpr std::size_t tope_linea = 256;
constexpr std::string_view inicio_marca = "-----BEGIN ";
constexpr std::string_view fin_etiqueta = "PRIVATE KEY";
constexpr std::string_view guiones = "-----";
// El cuerpo de una clave P-256 en PEM ocupa unos 250 caracteres; el de una RSA de 4096 bits,
// unos 3200. Uno mayor no es la clave de firmar.
constexpr std::size_t tope_cuerpo = 8192;

std::string_view sin_blancos(std::string_view texto) {
    auto primero = texto.find_first_not_of(" \t\r");
    if (primero == texto.npos) return {};
    auto ultimo = texto.find_last_not_of(" \t\r");
    return texto.substr(primero, ultimo - primero + 1);
}

bool es_base64(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

// "Proc-Type: 4,ENCRYPTED" y "DEK-Info: ...": las cabeceras de las claves cifradas a la
// antigua, antes de su cuerpo.
bool es_cabecera(std::string_view linea) {
    auto dos_puntos = linea.find(':');
    if (dos_puntos == 0 || dos_puntos == linea.npos) return false;
    return std::ranges::all_of(linea.substr(0, dos_puntos),
                               [](char c) {
                                   return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                          c == '-';
                               }) &&
           std::ranges::all_of(linea, [](char c) { return c >= ' ' && c <= '~'; });
}

// La etiqueta de una línea que acaba en "-----BEGIN ... PRIVATE KEY-----": la marca puede ir
// tras otro texto (una clave dentro de un JSON o de un YAML sigue siendo una clave).
std::string_view etiqueta_inicio(std::string_view linea) {
    linea = sin_blancos(linea);
    if (!linea.ends_with(guiones)) return {};
    linea.remove_suffix(guiones.size());
    if (!linea.ends_with(fin_etiqueta)) return {};
    auto pos = linea.rfind(inicio_marca);
    if (pos == linea.npos) return {};
    auto etiqueta = linea.substr(pos + inicio_marca.size());
    bool mayusculas =
        std::ranges::all_of(etiqueta, [](char c) { return (c >= 'A' && c <= 'Z') || c == ' '; });
    return mayusculas ? etiqueta : std::string_view{};
}

}  // namespace

// ELF, PE y Mach-O por sus primeros bytes. Un programa no es un archivo de clave: lleva las
// marcas como constantes y a veces claves de prueba enteras (libgnutls, las de su autoprueba),
// compiladas dentro; rechazarlo dejaría sin publicar un juego que lleva su biblioteca de TLS.
bool es_programa(std::string_view inicio) {
    using namespace std::string_view_literals;
    for (auto firma : {"\x7f"
                       "ELF"sv,
                       "MZ"sv, "\xfe\xed\xfa\xce"sv, "\xfe\xed\xfa\xcf"sv, "\xce\xfa\xed\xfe"sv,
                       "\xcf\xfa\xed\xfe"sv, "\xca\xfe\xba\xbe"sv})
        if (inicio.starts_with(firma)) return true;
    return false;
}

void ClavePemIncrustada::cerrar_linea() {
    auto linea = sin_blancos(linea_);
    bool sigue = false;
    if (estado_ != Estado::fuera) {
        if (!larga_ && linea.starts_with("-----END ") && linea.ends_with(guiones) &&
            linea.substr(9, linea.size() - 9 - guiones.size()) == etiqueta_) {
            hallada_ = hallada_ || con_base64_;
            if (al_cerrar_ && con_base64_ && !cuerpo_excedido_)
                if (auto der = desde_base64(cuerpo_)) al_cerrar_(*der);
        } else if (linea.empty() && !larga_) {
            sigue = true;
        } else if (estado_ == Estado::cabeceras && !larga_ && es_cabecera(linea)) {
            sigue = true;
        } else if (solo_base64_) {
            estado_ = Estado::cuerpo;
            con_base64_ = true;
            sigue = true;
            cuerpo_ += cuerpo_linea_;
        }
    }
    if (!sigue) {
        // La misma línea puede abrir otra clave.
        auto etiqueta = etiqueta_inicio(linea_);
        estado_ = etiqueta.empty() ? Estado::fuera : Estado::cabeceras;
        etiqueta_ = etiqueta;
        con_base64_ = false;
        cuerpo_.clear();
        cuerpo_excedido_ = false;
    }
    cuerpo_linea_.clear();
    linea_.clear();
    larga_ = false;
    solo_base64_ = true;
}

void ClavePemIncrustada::poner(std::string_view parte) {
    // Un cuerpo puede ir en una sola línea larga: se mira entero, aunque no se guarde.
    if (estado_ != Estado::fuera && solo_base64_)
        solo_base64_ = std::ranges::all_of(
            parte, [](char c) { return es_base64(c) || c == ' ' || c == '\t' || c == '\r'; });
    if (al_cerrar_ && estado_ != Estado::fuera && solo_base64_ && !cuerpo_excedido_) {
        cuerpo_excedido_ = cuerpo_.size() + cuerpo_linea_.size() + parte.size() > tope_cuerpo;
        if (!cuerpo_excedido_) cuerpo_linea_ += parte;
    }
    // Del resto sólo importa el final de la línea: basta con no pasar del tope.
    if (linea_.size() + parte.size() > tope_linea) {
        larga_ = true;
        auto quedan = std::min(parte.size(), tope_linea / 2);
        auto previos = std::min(linea_.size(), tope_linea / 2 - quedan);
        linea_.erase(0, linea_.size() - previos);
        parte = parte.substr(parte.size() - quedan);
    }
    linea_ += parte;
}

void ClavePemIncrustada::anadir(std::string_view trozo) {
    if (primer_trozo_) {
        primer_trozo_ = false;
        programa_ = es_programa(trozo);
    }
    // Quien busca la clave de firmar lee hasta el final, también un programa.
    while ((al_cerrar_ || (!programa_ && !hallada_)) && !trozo.empty()) {
        if (barra_) {
            barra_ = false;
            // "\n" escrito dentro de un texto (JSON, C) parte la línea como el salto de verdad;
            // "\r" escrito es un blanco al final, como el retorno de carro.
            if (trozo.front() == 'n' || trozo.front() == 'r') {
                if (trozo.front() == 'n')
                    cerrar_linea();
                else
                    poner("\r");
                trozo.remove_prefix(1);
                continue;
            }
            poner("\\");
        }
        auto pos = trozo.find_first_of("\n\\");
        poner(trozo.substr(0, pos));
        if (pos == trozo.npos) break;
        if (trozo[pos] == '\n')
            cerrar_linea();
        else
            barra_ = true;
        trozo.remove_prefix(pos + 1);
    }
}

bool ClavePemIncrustada::encontrada() {
    if (programa_ && !al_cerrar_) return false;
    if (barra_) poner("\\");
    barra_ = false;
    if (!linea_.empty()) cerrar_linea();
    return hallada_ && !programa_;
}

}  // namespace tavoki
