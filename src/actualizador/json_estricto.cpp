#include "actualizador/json_estricto.hpp"

#include <utility>
#include <vector>

namespace tavoki {

namespace {

using json = nlohmann::json;

// Construye el árbol a partir de los eventos SAX de nlohmann, que ya valida la sintaxis, el
// UTF-8 de las cadenas y lo que sigue al valor; aquí se añaden las claves repetidas.
class ConstructorEstricto {
  public:
    bool null() { return poner(json(nullptr)); }
    bool boolean(bool valor) { return poner(json(valor)); }
    bool number_integer(json::number_integer_t valor) {
        // nlohmann entrega "-0" como entero 0: se guarda como -0.0, que no es un entero.
        return valor == 0 ? poner(json(-0.0)) : poner(json(valor));
    }
    bool number_unsigned(json::number_unsigned_t valor) { return poner(json(valor)); }
    bool number_float(json::number_float_t valor, const std::string&) { return poner(json(valor)); }
    bool string(std::string& valor) { return poner(json(std::move(valor))); }
    bool binary(json::binary_t&) { return false; }

    bool start_object(std::size_t) { return abrir(json::object()); }
    bool key(std::string& clave) {
        if (pila_.back()->contains(clave)) {
            error_ = "duplicate field `" + clave + "`";
            return false;
        }
        clave_ = std::move(clave);
        return true;
    }
    bool end_object() { return cerrar(); }
    bool start_array(std::size_t) { return abrir(json::array()); }
    bool end_array() { return cerrar(); }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& excepcion) {
        std::string texto = excepcion.what();
        if (completo_)
            error_ = "trailing characters";
        else if (texto.find("unexpected end of input") != texto.npos)
            error_ = "EOF while parsing a value";
        else if (texto.find("missing closing quote") != texto.npos)
            error_ = "EOF while parsing a string";
        else
            error_ = resumen(std::move(texto));
        return false;
    }

    json tomar() && { return std::move(raiz_); }
    const std::string& error() const { return error_; }

  private:
    // "[json.exception.parse_error.101] parse error at ...; last read: '...'" sin la etiqueta
    // ni los bytes leídos, que pueden no ser UTF-8.
    static std::string resumen(std::string texto) {
        if (auto fin = texto.find("] "); texto.starts_with('[') && fin != texto.npos)
            texto.erase(0, fin + 2);
        if (auto leido = texto.find("; last read:"); leido != texto.npos) texto.erase(leido);
        return texto;
    }

    bool poner(json valor) {
        colocar(std::move(valor));
        return true;
    }
    json* colocar(json valor) {
        if (pila_.empty()) {
            raiz_ = std::move(valor);
            completo_ = !raiz_.is_structured();
            return &raiz_;
        }
        json& contenedor = *pila_.back();
        if (contenedor.is_object()) return &(contenedor[clave_] = std::move(valor));
        contenedor.push_back(std::move(valor));
        return &contenedor.back();
    }
    bool abrir(json vacio) {
        json* nuevo = colocar(std::move(vacio));
        completo_ = false;
        pila_.push_back(nuevo);
        return true;
    }
    bool cerrar() {
        pila_.pop_back();
        completo_ = pila_.empty();
        return true;
    }

    json raiz_;
    std::vector<json*> pila_;
    std::string clave_;
    std::string error_;
    bool completo_ = false;
};

}  // namespace

std::expected<nlohmann::json, std::string> analizar_estricto(std::string_view bytes) {
    // nlohmann salta por su cuenta una marca de orden de bytes inicial; aquí no vale.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return std::unexpected("expected value, found a byte-order mark");
    ConstructorEstricto constructor;
    if (!json::sax_parse(bytes, &constructor, json::input_format_t::json, true))
        return std::unexpected(constructor.error());
    return std::move(constructor).tomar();
}

std::string cadena_json(std::string_view texto) {
    return json(std::string(texto)).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace tavoki
