// El manifiesto se lee evento a evento directamente en los registros: con un millón de
// entradas, un árbol intermedio costaría varias veces lo que ocupa el propio cuerpo.
#include "actualizador/lector_manifiesto.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "actualizador/errores_lectura.hpp"
#include "actualizador/hexadecimal.hpp"
#include "actualizador/lectura_sax.hpp"
#include "plataforma/cadena_json.hpp"

namespace tavoki {
namespace {

// Más hondo que esto no hay manifiesto legítimo; el límite acota la pila ante un cuerpo
// hostil hecho sólo de corchetes.
constexpr std::size_t profundidad_maxima = 128;

// Lo que puede venir en la posición del siguiente valor.
enum class Esperado : std::uint8_t { manifiesto, texto, u64, archivos, archivo, cualquiera };

template <class Tipo>
constexpr Esperado esperado_en_campo() {
    if constexpr (std::is_same_v<Tipo, std::string>)
        return Esperado::texto;
    else if constexpr (std::is_same_v<Tipo, std::uint64_t>)
        return Esperado::u64;
    else
        return Esperado::archivos;
}

std::string nombre_esperado(Esperado esperado) {
    switch (esperado) {
        case Esperado::manifiesto:
            return registro_esperado(DescripcionRegistro<Manifiesto>::nombre);
        case Esperado::texto:
            return "a string";
        case Esperado::u64:
            return "u64";
        case Esperado::archivos:
            return "a sequence";
        default:
            return registro_esperado(DescripcionRegistro<ArchivoRemoto>::nombre);
    }
}

// Las claves de un registro con lo que se espera en su valor, sacadas de su descripción.
struct ClaveEsperada {
    std::string_view clave;
    Esperado esperado;
};

template <class Registro>
constexpr auto claves_de() {
    static_assert(numero_de_campos<Registro> <= 8, "un bit por campo en Marco::vistos");
    return std::apply(
        [](const auto&... campo) {
            return std::array{ClaveEsperada{
                campo.clave,
                esperado_en_campo<typename std::remove_cvref_t<decltype(campo)>::TipoValor>()}...};
        },
        DescripcionRegistro<Registro>::campos);
}

constexpr auto claves_manifiesto = claves_de<Manifiesto>();
constexpr auto claves_archivo = claves_de<ArchivoRemoto>();

// La posición de un miembro en la descripción de su registro.
template <class Registro, class Tipo>
constexpr std::size_t posicion_de(Tipo Registro::*miembro) {
    std::size_t posicion = numero_de_campos<Registro>;
    std::size_t i = 0;
    por_cada_campo<Registro>([&](const auto& campo) {
        if constexpr (std::is_same_v<decltype(campo.miembro), Tipo Registro::*>)
            if (campo.miembro == miembro) posicion = i;
        ++i;
    });
    return posicion;
}

constexpr std::size_t posicion_count = posicion_de(&Manifiesto::count);
static_assert(posicion_count < numero_de_campos<Manifiesto>);

// Un objeto o arreglo abierto. Las claves que el registro no tiene se guardan sólo para ver
// si se repiten.
struct Marco {
    enum class Tipo : std::uint8_t { manifiesto, archivos, archivo, otro_objeto, otro_arreglo };
    Tipo tipo;
    std::uint8_t vistos = 0;  // un bit por campo del registro, en su orden
    std::unordered_set<std::string> otras = {};
};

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
        if (esperado_ == Esperado::cualquiera && captura_.numero) {
            // Una versión que no es un entero sin signo no cuenta: es como si faltara.
            *captura_.numero = sin_signo_desde_texto<std::uint64_t>(numero);
            return valor_hecho();
        }
        if (esperado_ != Esperado::u64) return escalar([&] { return describir_numero(numero); });
        auto valor = sin_signo_desde_texto<std::uint64_t>(numero);
        if (valor) {
            *numero_ = *valor;
            return valor_hecho();
        }
        auto descripcion = describir_numero(numero);
        if (numero.starts_with('-') && descripcion.starts_with("integer")) {
            error_ = valor_invalido(descripcion, nombre_esperado(esperado_));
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
        if (esperado_ == Esperado::cualquiera && captura_.texto) {
            // Un digest mal escrito no cuenta: es como si faltara.
            if (!captura_.digest || es_digest_hex(cadena)) *captura_.texto = std::string(cadena);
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
            if (pila_.back().vistos & (1u << posicion_count))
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
        auto claves = claves_del_marco(marco.tipo);
        for (std::size_t i = 0; i < claves.size(); ++i) {
            if (clave != claves[i].clave) continue;
            auto bit = static_cast<std::uint8_t>(1u << i);
            if (marco.vistos & bit) return repetida(clave);
            marco.vistos |= bit;
            esperado_ = claves[i].esperado;
            if (marco.tipo == Marco::Tipo::manifiesto)
                apuntar(manifiesto_, i);
            else
                apuntar(manifiesto_.files.back(), i);
            return true;
        }
        if (!marco.otras.emplace(clave).second) return repetida(clave);
        esperado_ = Esperado::cualquiera;
        if (marco.tipo == Marco::Tipo::manifiesto) captura_ = captura_de_version(clave);
        if (marco.tipo == Marco::Tipo::archivo) captura_ = captura_de_troceado(clave);
        return true;
    }

    bool EndObject(TamanoSax) {
        const Marco& marco = pila_.back();
        auto claves = claves_del_marco(marco.tipo);
        for (std::size_t i = 0; i < claves.size(); ++i)
            if (!(marco.vistos & (1u << i))) {
                error_ = campo_ausente(claves[i].clave);
                return false;
            }
        return cerrar();
    }
    bool EndArray(TamanoSax) { return cerrar(); }

    const std::string& error() const { return error_; }
    Manifiesto tomar() && { return std::move(manifiesto_); }

  private:
    // Los campos de texto y número se leen directamente en su miembro; la lista de archivos
    // la llenan StartArray y StartObject. El archivo abierto es siempre el último: nada se
    // añade antes de leer su valor.
    template <class Registro>
    void apuntar(Registro& registro, std::size_t posicion) {
        std::size_t i = 0;
        por_cada_campo<Registro>([&](const auto& campo) {
            if (i++ != posicion) return;
            auto& destino = registro.*campo.miembro;
            using Valor = std::remove_cvref_t<decltype(destino)>;
            if constexpr (std::is_same_v<Valor, std::string>) texto_ = &destino;
            if constexpr (std::is_same_v<Valor, std::uint64_t>) numero_ = &destino;
        });
    }

    static std::span<const ClaveEsperada> claves_del_marco(Marco::Tipo tipo) {
        if (tipo == Marco::Tipo::manifiesto) return claves_manifiesto;
        if (tipo == Marco::Tipo::archivo) return claves_archivo;
        return {};
    }

    template <class Describir>
    bool escalar(Describir&& describir) {
        if (esperado_ != Esperado::cualquiera) return rechazar(describir());
        return valor_hecho();
    }

    bool rechazar(const std::string& descripcion) {
        error_ = tipo_invalido_descrito(descripcion, nombre_esperado(esperado_));
        return false;
    }

    bool repetida(std::string_view clave) {
        error_ = campo_repetido(clave);
        return false;
    }
    bool sustituto_suelto() {
        error_ = "lone leading surrogate in hex escape";
        return false;
    }

    // Sólo las claves de versión del nivel superior y las de la forma troceada de cada archivo
    // se guardan; su valor debe ser un escalar.
    struct Captura {
        std::optional<std::uint64_t>* numero = nullptr;
        std::optional<std::string>* texto = nullptr;
        bool digest = false;  // el texto sólo vale si es un SHA-256 en hexadecimal
    };
    Captura captura_de_version(std::string_view clave) {
        auto& version = manifiesto_.version;
        if (clave == "sequence") return {&version.sequence, nullptr};
        if (clave == "expires") return {&version.expires, nullptr};
        if (clave == "channel") return {nullptr, &version.channel};
        return {};
    }

    Captura captura_de_troceado(std::string_view clave) {
        auto& archivo = manifiesto_.files.back();
        if (clave == "index") return {nullptr, &archivo.index, true};
        if (clave == "object") return {nullptr, &archivo.object, true};
        return {};
    }

    bool abrir(Marco::Tipo tipo) {
        captura_ = {};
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
        captura_ = {};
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
    Captura captura_;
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
