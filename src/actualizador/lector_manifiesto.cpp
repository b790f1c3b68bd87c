// El manifiesto se lee evento a evento directamente en los registros: con un millón de
// entradas, un árbol intermedio costaría varias veces lo que ocupa el propio cuerpo.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "actualizador/json_estricto.hpp"
#include "actualizador/lectura_sax.hpp"
#include "actualizador/registros.hpp"

namespace tavoki {
namespace {

// Más hondo que esto no hay manifiesto legítimo; el límite acota la pila ante un cuerpo
// hostil hecho sólo de corchetes.
constexpr std::size_t profundidad_maxima = 128;

// Lo que puede venir en la posición del siguiente valor.
enum class Esperado : std::uint8_t { manifiesto, texto, u64, archivos, archivo, cualquiera };

const char* nombre_esperado(Esperado esperado) {
    switch (esperado) {
        case Esperado::manifiesto:
            return "struct Manifiesto";
        case Esperado::texto:
            return "a string";
        case Esperado::u64:
            return "u64";
        case Esperado::archivos:
            return "a sequence";
        default:
            return "struct ArchivoRemoto";
    }
}

// Un objeto o arreglo abierto. Las claves que el registro no tiene se guardan sólo para ver
// si se repiten.
struct Marco {
    enum class Tipo : std::uint8_t { manifiesto, archivos, archivo, otro_objeto, otro_arreglo };
    Tipo tipo;
    std::uint8_t vistos = 0;  // un bit por campo del registro, en su orden
    std::unordered_set<std::string> otras = {};
};

struct Campo {
    const char* clave;
    Esperado esperado;
};

constexpr Campo campos_manifiesto[] = {{"generated", Esperado::texto},
                                       {"count", Esperado::u64},
                                       {"totalSize", Esperado::u64},
                                       {"files", Esperado::archivos}};
constexpr Campo campos_archivo[] = {
    {"path", Esperado::texto}, {"sha256", Esperado::texto}, {"size", Esperado::u64}};

class LectorManifiesto : public ManejadorSax<LectorManifiesto> {
  public:
    explicit LectorManifiesto(std::size_t largo) : largo_(largo) {}

    bool Null() {
        return escalar([] { return std::string("null"); });
    }
    bool Bool(bool valor) {
        return escalar([&] { return std::string(valor ? "boolean `true`" : "boolean `false`"); });
    }

    bool RawNumber(const char* texto, TamanoSax largo, bool) {
        std::string_view numero(texto, largo);
        if (esperado_ != Esperado::u64) return escalar([&] { return describir_numero(numero); });
        auto valor = sin_signo_desde_texto<std::uint64_t>(numero);
        if (valor) {
            *numero_ = *valor;
            return valor_hecho();
        }
        auto descripcion = describir_numero(numero);
        if (numero.starts_with('-') && descripcion.starts_with("integer")) {
            error_ = "invalid value: " + descripcion + ", expected u64";
            return false;
        }
        return rechazar(descripcion);
    }
    bool String(const char* texto, TamanoSax largo, bool) {
        std::string_view cadena(texto, largo);
        if (con_sustituto_suelto(cadena)) return sustituto_suelto();
        if (esperado_ == Esperado::texto) {
            texto_->assign(cadena);
            return valor_hecho();
        }
        return escalar([&] { return "string " + cadena_json(cadena); });
    }

    bool StartObject() {
        Marco::Tipo tipo;
        switch (esperado_) {
            case Esperado::manifiesto:
                tipo = Marco::Tipo::manifiesto;
                break;
            case Esperado::archivo:
                manifiesto_.files.emplace_back();
                tipo = Marco::Tipo::archivo;
                break;
            case Esperado::cualquiera:
                tipo = Marco::Tipo::otro_objeto;
                break;
            default:
                return rechazar("map");
        }
        return abrir(tipo);
    }
    bool StartArray() {
        if (esperado_ == Esperado::archivos) {
            // Con `count` ya leído se aparta sitio de una vez, sin pasar de las entradas que
            // caben en el cuerpo (la más corta ocupa 33 bytes).
            if (pila_.back().vistos & 0b10)
                manifiesto_.files.reserve(std::min<std::uint64_t>(manifiesto_.count, largo_ / 33));
            if (!abrir(Marco::Tipo::archivos)) return false;
            esperado_ = Esperado::archivo;
            return true;
        }
        if (esperado_ != Esperado::cualquiera) return rechazar("sequence");
        return abrir(Marco::Tipo::otro_arreglo);
    }

    bool Key(const char* texto, TamanoSax largo, bool) {
        std::string_view clave(texto, largo);
        if (con_sustituto_suelto(clave)) return sustituto_suelto();
        Marco& marco = pila_.back();
        auto campos = campos_de(marco.tipo);
        for (std::size_t i = 0; i < campos.size(); ++i) {
            if (clave != campos[i].clave) continue;
            auto bit = static_cast<std::uint8_t>(1u << i);
            if (marco.vistos & bit) return repetida(clave);
            marco.vistos |= bit;
            esperado_ = campos[i].esperado;
            apuntar(marco.tipo, i);
            return true;
        }
        if (!marco.otras.emplace(clave).second) return repetida(clave);
        esperado_ = Esperado::cualquiera;
        return true;
    }

    bool EndObject(TamanoSax) {
        const Marco& marco = pila_.back();
        auto campos = campos_de(marco.tipo);
        for (std::size_t i = 0; i < campos.size(); ++i)
            if (!(marco.vistos & (1u << i))) {
                error_ = std::string("missing field `") + campos[i].clave + "`";
                return false;
            }
        return cerrar();
    }
    bool EndArray(TamanoSax) { return cerrar(); }

    const std::string& error() const { return error_; }
    Manifiesto tomar() && { return std::move(manifiesto_); }

  private:
    void apuntar(Marco::Tipo tipo, std::size_t campo) {
        if (tipo == Marco::Tipo::manifiesto) {
            if (campo == 0) texto_ = &manifiesto_.generated;
            if (campo == 1) numero_ = &manifiesto_.count;
            if (campo == 2) numero_ = &manifiesto_.total_size;
            return;
        }
        // El archivo abierto es siempre el último: nada se añade antes de leer su valor.
        ArchivoRemoto& archivo = manifiesto_.files.back();
        if (campo == 0) texto_ = &archivo.path;
        if (campo == 1) texto_ = &archivo.sha256;
        if (campo == 2) numero_ = &archivo.size;
    }

    static std::span<const Campo> campos_de(Marco::Tipo tipo) {
        if (tipo == Marco::Tipo::manifiesto) return campos_manifiesto;
        if (tipo == Marco::Tipo::archivo) return campos_archivo;
        return {};
    }

    template <class Describir>
    bool escalar(Describir&& describir) {
        if (esperado_ != Esperado::cualquiera) return rechazar(describir());
        return valor_hecho();
    }

    bool rechazar(const std::string& descripcion) {
        error_ = "invalid type: " + descripcion + ", expected " + nombre_esperado(esperado_);
        return false;
    }

    bool repetida(std::string_view clave) {
        error_ = "duplicate field `" + std::string(clave) + "`";
        return false;
    }
    bool sustituto_suelto() {
        error_ = "lone leading surrogate in hex escape";
        return false;
    }

    bool abrir(Marco::Tipo tipo) {
        if (pila_.size() == profundidad_maxima) {
            error_ = "recursion limit exceeded";
            return false;
        }
        pila_.push_back(Marco{tipo});
        return true;
    }
    bool cerrar() {
        pila_.pop_back();
        return valor_hecho();
    }

    // Tras un valor completo: en la lista de archivos viene otro archivo; en lo demás, lo
    // que diga la clave siguiente.
    bool valor_hecho() {
        bool en_archivos = !pila_.empty() && pila_.back().tipo == Marco::Tipo::archivos;
        esperado_ = en_archivos ? Esperado::archivo : Esperado::cualquiera;
        return true;
    }

    std::size_t largo_;
    Manifiesto manifiesto_;
    std::vector<Marco> pila_;
    Esperado esperado_ = Esperado::manifiesto;
    std::string* texto_ = nullptr;
    std::uint64_t* numero_ = nullptr;
    std::string error_;
};

}  // namespace

std::expected<Manifiesto, std::string> leer_manifiesto(std::string_view bytes) {
    if (bytes.starts_with(marca_de_orden))
        return std::unexpected("expected value, found a byte-order mark");
    LectorManifiesto lector(bytes.size());
    FlujoMemoria flujo(bytes);
    if (auto fallo = leer_sax(flujo, lector)) return std::unexpected(std::move(*fallo));
    return std::move(lector).tomar();
}

}  // namespace tavoki
