#include "actualizador/cache.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include <nlohmann/json.hpp>

#include "actualizador/json_estricto.hpp"
#include "plataforma/archivos.hpp"

namespace tavoki {

namespace {

using json = nlohmann::json;

// Un número de hasta 39 cifras: nlohmann entrega como coma flotante todo lo que pasa de 64
// bits, con su texto original, del que se saca el valor exacto.
std::optional<Nanos> nanos_desde_texto(const std::string& texto) {
    if (texto.empty() || texto.size() > 39) return std::nullopt;
    constexpr Nanos maximo = ~Nanos{0};
    Nanos valor = 0;
    for (char c : texto) {
        if (c < '0' || c > '9') return std::nullopt;
        unsigned cifra = static_cast<unsigned>(c - '0');
        if (valor > (maximo - cifra) / 10) return std::nullopt;
        valor = valor * 10 + cifra;
    }
    return valor;
}

std::string texto_desde_nanos(Nanos valor) {
    std::string cifras;
    do {
        cifras += static_cast<char>('0' + static_cast<unsigned>(valor % 10));
        valor /= 10;
    } while (valor != 0);
    return {cifras.rbegin(), cifras.rend()};
}

// Lee el archivo evento a evento: {"path":[tamaño,hora,"digest"],...}. Cualquier evento fuera
// de su sitio detiene la lectura, y entonces no se usa nada de lo leído.
class LectorCache {
  public:
    bool null() { return false; }
    bool boolean(bool) { return false; }
    bool number_integer(json::number_integer_t) { return false; }
    bool number_unsigned(json::number_unsigned_t valor) {
        if (estado_ == Estado::tamano) {
            entrada_.estado.tamano = valor;
            estado_ = Estado::hora;
            return true;
        }
        if (estado_ == Estado::hora) return poner_hora(valor);
        return false;
    }
    bool number_float(json::number_float_t, const std::string& texto) {
        if (estado_ != Estado::hora) return false;
        auto valor = nanos_desde_texto(texto);
        return valor && poner_hora(*valor);
    }
    bool string(std::string& texto) {
        if (estado_ != Estado::digest) return false;
        entrada_.digest = std::move(texto);
        estado_ = Estado::cierre;
        return true;
    }
    bool binary(json::binary_t&) { return false; }

    bool start_object(std::size_t) { return pasar(Estado::inicio, Estado::clave); }
    bool key(std::string& clave) {
        clave_ = std::move(clave);
        return pasar(Estado::clave, Estado::arreglo);
    }
    bool end_object() { return pasar(Estado::clave, Estado::fin); }
    bool start_array(std::size_t) { return pasar(Estado::arreglo, Estado::tamano); }
    bool end_array() {
        if (estado_ != Estado::cierre) return false;
        // Un nombre repetido: vale el último.
        cache_.insert_or_assign(std::move(clave_), std::move(entrada_));
        entrada_ = {};
        estado_ = Estado::clave;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    bool completo() const { return estado_ == Estado::fin; }
    Cache tomar() && { return std::move(cache_); }

  private:
    enum class Estado { inicio, clave, arreglo, tamano, hora, digest, cierre, fin };

    bool pasar(Estado desde, Estado hacia) {
        if (estado_ != desde) return false;
        estado_ = hacia;
        return true;
    }
    bool poner_hora(Nanos valor) {
        entrada_.estado.modificado = valor;
        estado_ = Estado::digest;
        return true;
    }

    Estado estado_ = Estado::inicio;
    std::string clave_;
    EntradaCache entrada_;
    Cache cache_;
};

}  // namespace

Cache leer_cache(std::string_view texto) {
    // nlohmann salta una marca de orden de bytes inicial; el formato no la admite.
    if (texto.starts_with("\xEF\xBB\xBF")) return {};
    LectorCache lector;
    if (!json::sax_parse(texto, &lector, json::input_format_t::json, true) || !lector.completo())
        return {};
    return std::move(lector).tomar();
}

std::string escribir_cache(const Cache& cache) {
    // Orden por path: el formato no lo exige, pero así el archivo no cambia sin motivo.
    std::vector<const Cache::value_type*> miembros;
    miembros.reserve(cache.size());
    for (const auto& miembro : cache) miembros.push_back(&miembro);
    std::ranges::sort(miembros, {},
                      [](const auto* miembro) -> const std::string& { return miembro->first; });
    std::string salida = "{";
    for (const auto* miembro : miembros) {
        if (salida.size() > 1) salida += ',';
        const EntradaCache& entrada = miembro->second;
        salida += cadena_json(miembro->first) + ":[" + std::to_string(entrada.estado.tamano) + ',' +
                  texto_desde_nanos(entrada.estado.modificado) + ',' + cadena_json(entrada.digest) +
                  ']';
    }
    return salida + "}";
}

Cache cargar_cache(const std::filesystem::path& carpeta) {
    std::ifstream archivo(carpeta / nombre_cache, std::ios::binary);
    if (!archivo) return {};
    std::string texto{std::istreambuf_iterator<char>(archivo), std::istreambuf_iterator<char>()};
    if (archivo.bad()) return {};
    return leer_cache(texto);
}

std::optional<std::string> digest_fresco(const Cache& cache, const std::string& path,
                                         const EstadoArchivo& estado) {
    auto entrada = cache.find(path);
    if (entrada == cache.end() || entrada->second.estado != estado) return std::nullopt;
    return entrada->second.digest;
}

void anotar(Cache& cache, const std::string& path, EntradaCache entrada) {
    cache.insert_or_assign(path, std::move(entrada));
}

void guardar_cache(const std::filesystem::path& carpeta, const Cache& cache) {
    try {
        std::string texto = escribir_cache(cache);
        auto temporal = carpeta / nombre_cache_temporal;
        {
            std::ofstream archivo(temporal, std::ios::binary | std::ios::trunc);
            archivo.write(texto.data(), static_cast<std::streamsize>(texto.size()));
            archivo.close();
            // Escritura incompleta: el archivo de la caché se queda como estaba.
            if (!archivo) return;
        }
        (void)renombrar_reemplazando(temporal, carpeta / nombre_cache);
    } catch (...) {
        // Sin memoria o sin ruta representable: la caché es un archivo secundario.
    }
}

}  // namespace tavoki
