#include "actualizador/lista_archivos.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "actualizador/nombre_valido.hpp"
#include "actualizador/ruta_temporal.hpp"
#include "plataforma/archivo_escritura.hpp"
#include "plataforma/archivo_lectura.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/desinstalador.hpp"
#include "plataforma/ruta_texto.hpp"
#include "plataforma/utf8.hpp"

namespace tavoki {
namespace {

// UTF-8 a UTF-16; false si el texto no es UTF-8 válido o, con `solo_nombres`, si lleva un
// carácter que Windows no admite en un nombre ("?" y "*" además serían comodines).
bool anadir_utf16(std::u16string& salida, std::string_view utf8, bool solo_nombres) {
    for (std::size_t i = 0; i < utf8.size();) {
        PasoUtf8 paso = leer_paso_utf8(utf8, i);
        if (!paso.valido || (solo_nombres && prohibido_en_windows(paso.punto))) return false;
        if (paso.punto >= 0x10000) {
            char32_t resto = paso.punto - 0x10000;
            salida += static_cast<char16_t>(0xD800 + (resto >> 10));
            salida += static_cast<char16_t>(0xDC00 + (resto & 0x3FF));
        } else {
            salida += static_cast<char16_t>(paso.punto);
        }
        i += paso.largo;
    }
    return true;
}

// Los segmentos de un `path` por la regla de Windows ("/" y "\" separan; los vacíos y "."
// no nombran nada), o ninguno si Windows no puede tenerlo dentro de la carpeta.
std::vector<std::string_view> segmentos_windows(std::string_view path) {
    std::vector<std::string_view> segmentos;
    std::size_t inicio = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
        auto parte = path.substr(inicio, i - inicio);
        inicio = i + 1;
        if (parte.empty() || parte == ".") continue;
        if (parte == ".." || recortado_en_windows(parte)) return {};
        segmentos.push_back(parte);
    }
    return segmentos;
}

// La carpeta primero por hondura: el desinstalador vacía las hijas antes que las madres.
struct MasHondaPrimero {
    static std::size_t hondura(const std::u16string& ruta) {
        return static_cast<std::size_t>(std::ranges::count(ruta, u'\\'));
    }
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        auto ha = hondura(a), hb = hondura(b);
        return ha != hb ? ha > hb : a < b;
    }
};

}  // namespace

std::string texto_lista_archivos(const Manifiesto& manifiesto) {
    std::u16string lineas(1, u'\uFEFF');
    std::set<std::u16string, MasHondaPrimero> carpetas;
    std::u16string ruta;
    for (const auto& archivo : manifiesto.files) {
        auto segmentos = segmentos_windows(archivo.path);
        if (segmentos.empty()) continue;
        ruta.clear();
        std::vector<std::size_t> cortes;  // dónde acaba cada carpeta dentro de `ruta`
        bool valida = true;
        for (std::size_t i = 0; i < segmentos.size() && valida; ++i) {
            if (i > 0) {
                cortes.push_back(ruta.size());
                ruta += u'\\';
            }
            valida = anadir_utf16(ruta, segmentos[i], true);
        }
        if (!valida || ruta.size() > largo_maximo_ruta) continue;

        // El patrón de sus temporales, por la misma regla que los nombra al descargar.
        std::u16string patron = ruta.substr(0, cortes.empty() ? 0 : cortes.back() + 1);
        auto temporal = ruta_temporal(ruta_desde_texto(segmentos.back()), "????????");
        if (!anadir_utf16(patron, texto_desde_ruta(temporal.filename()), false)) continue;
        lineas += ruta + u"\r\n" + patron + u"\r\n";
        for (auto corte : cortes) carpetas.insert(ruta.substr(0, corte) + u'\\');
    }
    for (const auto& carpeta : carpetas) lineas += carpeta + u"\r\n";

    std::string bytes;
    bytes.reserve(lineas.size() * 2);
    for (char16_t unidad : lineas) {
        bytes += static_cast<char>(unidad & 0xFF);
        bytes += static_cast<char>(unidad >> 8);
    }
    return bytes;
}

void guardar_lista_archivos(const std::filesystem::path& carpeta, const Manifiesto& manifiesto) {
    // Sin desinstalador que la lea, la comprobación no escribe más que la caché.
    if (!hay_desinstalador) return;
    try {
        auto texto = texto_lista_archivos(manifiesto);
        // La mayoría de las comprobaciones leen el mismo manifiesto: nada que escribir.
        auto previa = leer_entero(carpeta / nombre_lista_archivos, texto.size());
        if (previa && *previa == texto) return;
        auto temporal = carpeta / nombre_lista_archivos_temporal;
        ArchivoEscritura archivo;
        if (!archivo.abrir(temporal, Apertura::desde_cero)) return;
        if (!archivo.escribir(texto) || !archivo.terminar()) return;
        (void)renombrar_reemplazando(temporal, carpeta / nombre_lista_archivos);
    } catch (...) {
        // Sin memoria o sin ruta representable: la lista es un archivo secundario.
    }
}

}  // namespace tavoki
