/*
 * Decides whether a manifest path can be installed, and returns the reason in words when it
 * cannot. Both public checks walk the path with cada_segmento and stop at the first refusal, which
 * the visitor leaves in a captured optional. rechazo_del_lanzador looks at the path as a whole and
 * then at its segments, while rechazo_de_windows hands each segment to rechazo_de_segmento. That
 * one validates UTF-8 and characters first, then trimmed endings, device names and length, so the
 * later steps work on valid text.
 */
#include "actualizador/nombre_valido.hpp"

#include <cstdio>

#include "actualizador/ruta_temporal.hpp"
#include "plataforma/ruta_texto.hpp"
#include "plataforma/utf8.hpp"

namespace tavoki {
namespace {

bool igual_sin_mayusculas(std::string_view a, std::string_view b) {
    // Folds ASCII letters only: 'C' (67) becomes 'c' (99), and the bytes of multibyte UTF-8
    // characters pass unchanged.
    auto baja = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (baja(a[i]) != baja(b[i])) return false;
    return true;
}

// CON, PRN, AUX, NUL, COM1-9 y LPT1-9, también con ¹, ² o ³ (Windows los toma por cifras):
// con extensión o sin ella, y con blancos antes del punto, nombran el dispositivo.
bool es_dispositivo(std::string_view segmento) {
    // Without a dot, find gives npos and substr keeps the whole segment. "NUL .txt" is cut to "NUL
    // " here and to "NUL" by the loop below.
    auto base = segmento.substr(0, segmento.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    for (std::string_view nombre : {"con", "prn", "aux", "nul"})
        if (igual_sin_mayusculas(base, nombre)) return true;
    if (base.size() < 4) return false;
    auto prefijo = base.substr(0, 3), cifra = base.substr(3);
    if (!igual_sin_mayusculas(prefijo, "com") && !igual_sin_mayusculas(prefijo, "lpt"))
        return false;
    // A superscript digit takes two bytes in UTF-8, so it is compared as a string rather than as
    // one char. "COM10" leaves "10", which matches nothing here and is accepted.
    return (cifra.size() == 1 && cifra[0] >= '1' && cifra[0] <= '9') || cifra == "\u00B9" ||
           cifra == "\u00B2" || cifra == "\u00B3";
}

// Unidades UTF-16 de un texto UTF-8 válido.
std::size_t unidades_utf16(std::string_view texto) {
    std::size_t unidades = 0;
    // Code points from U+10000 up need a surrogate pair: U+1F600 adds 2, while "é" adds 1 although
    // it has two bytes in UTF-8.
    por_cada_punto(texto, [&](char32_t punto) { unidades += punto >= 0x10000 ? 2 : 1; });
    return unidades;
}

std::optional<std::string> rechazo_de_segmento(std::string_view segmento, bool es_archivo) {
    // Los vacíos y "." no nombran nada: Windows los resuelve dentro de la misma carpeta.
    if (segmento.empty() || segmento == ".") return std::nullopt;
    for (std::size_t i = 0; i < segmento.size();) {
        PasoUtf8 paso = leer_paso_utf8(segmento, i);
        if (!paso.valido) return "the name is not valid UTF-8";
        // Tested ahead of prohibido_en_windows, which also covers this range, so that an
        // unprintable character is reported by its code.
        if (paso.punto < 0x20) {
            char texto[64];
            std::snprintf(texto, sizeof texto,
                          "control character 0x%02X is not allowed in a file name on Windows",
                          static_cast<unsigned>(paso.punto));
            return texto;
        }
        if (prohibido_en_windows(paso.punto)) {
            // The cast loses nothing: what prohibido_en_windows still catches at this point is
            // ASCII.
            std::string caracter(1, static_cast<char>(paso.punto));
            std::string comillas = paso.punto == '"' ? "'" : "\"";
            return comillas + caracter + comillas + " is not allowed in a file name on Windows";
        }
        i += paso.largo;
    }
    std::string citado = std::string(1, '"').append(segmento).append(1, '"');
    if (recortado_en_windows(segmento))
        return citado + " ends in \".\" or a blank, which Windows cuts off";
    if (es_dispositivo(segmento)) return citado + " is a reserved device name on Windows";
    // El archivo se descarga antes a un temporal a su lado, de nombre más largo.
    if (es_archivo) {
        // The eight zeros stand for the random-looking part of a real temporary name; only the
        // length matters. With the 14-unit ending quoted in the message, a file name of 241 units
        // fits in 255 and one of 242 does not.
        auto temporal = ruta_temporal(ruta_desde_texto(segmento), "00000000").filename();
        auto largo = unidades_utf16(texto_desde_ruta(temporal));
        if (largo > largo_maximo_nombre)
            return "with the ending of its download (\".0a1b2c3d.part\") the name takes " +
                   std::to_string(largo) + " UTF-16 units; Windows allows " +
                   std::to_string(largo_maximo_nombre);
    } else if (auto largo = unidades_utf16(segmento); largo > largo_maximo_nombre) {
        return "a folder name of " + std::to_string(largo) + " UTF-16 units; Windows allows " +
               std::to_string(largo_maximo_nombre);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> rechazo_del_lanzador(std::string_view path,
                                                     Separadores separadores) {
    if (path.empty()) return "the path is empty";
    if (path.front() == '/' || path.front() == '\\')
        return "the launcher refuses a path that starts with \"/\" or \"\\\"";
    // El sistema corta la ruta en el primer nulo: "..\0/x" llegaría a la carpeta de encima.
    if (path.find('\0') != std::string_view::npos) return "the launcher refuses a NUL byte";
    // The views stored here point at string literals, so they stay valid after the return.
    std::optional<std::string_view> rechazo;
    cada_segmento(path, separadores, [&](std::string_view parte, bool primero) {
        if (parte == "..")
            rechazo = "the launcher refuses a \"..\" segment";
        else if (primero && parte.find(':') != std::string_view::npos)
            rechazo = "the launcher refuses \":\" in the first segment";
        return !rechazo;
    });
    return rechazo;
}

bool prohibido_en_windows(char32_t punto) {
    return punto < 0x20 ||
           std::u32string_view(U"<>:\"|?*").find(punto) != std::u32string_view::npos;
}

bool recortado_en_windows(std::string_view segmento) {
    return !segmento.empty() && (segmento.back() == '.' || segmento.back() == ' ');
}

std::optional<std::string> rechazo_de_windows(std::string_view path) {
    std::optional<std::string> rechazo;
    const char* fin = path.data() + path.size();
    cada_segmento(path, Separadores::barra_y_barra_invertida, [&](std::string_view segmento, bool) {
        // The file is the segment that ends where the path ends; the others are folders. In "a/b",
        // "a" ends at offset 1 and "b" at 3, the end, so only "b" needs room for the download
        // ending.
        rechazo = rechazo_de_segmento(segmento, segmento.data() + segmento.size() == fin);
        return !rechazo;
    });
    return rechazo;
}

}  // namespace tavoki
