#include "actualizador/cache.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "actualizador/json_estricto.hpp"
#include "actualizador/lectura_sax.hpp"
#include "plataforma/archivos.hpp"

namespace tavoki {

namespace {

void escribir_nanos(std::string& salida, Nanos valor) {
    char cifras[40];
    char* inicio = std::end(cifras);
    do {
        *--inicio = static_cast<char>('0' + static_cast<unsigned>(valor % 10));
        valor /= 10;
    } while (valor != 0);
    salida.append(inicio, std::end(cifras));
}

// Lee el archivo evento a evento: {"path":[tamaño,hora,"digest"],...}. Cualquier evento fuera
// de su sitio detiene la lectura, y entonces no se usa nada de lo leído.
class LectorCache : public ManejadorSax<LectorCache> {
  public:
    bool RawNumber(const char* texto, TamanoSax largo, bool) {
        std::string_view numero(texto, largo);
        if (estado_ == Estado::tamano) {
            auto valor = sin_signo_desde_texto<std::uint64_t>(numero);
            if (!valor) return false;
            entrada_.estado.tamano = *valor;
            estado_ = Estado::hora;
            return true;
        }
        if (estado_ != Estado::hora) return false;
        auto valor = sin_signo_desde_texto<Nanos>(numero);
        if (!valor) return false;
        entrada_.estado.modificado = *valor;
        estado_ = Estado::digest;
        return true;
    }
    bool String(const char* texto, TamanoSax largo, bool) {
        std::string_view cadena(texto, largo);
        if (estado_ != Estado::digest || con_sustituto_suelto(cadena)) return false;
        entrada_.digest.assign(cadena);
        estado_ = Estado::cierre;
        return true;
    }

    bool StartObject() { return pasar(Estado::inicio, Estado::clave); }
    bool Key(const char* texto, TamanoSax largo, bool) {
        std::string_view clave(texto, largo);
        if (con_sustituto_suelto(clave)) return false;
        clave_.assign(clave);
        return pasar(Estado::clave, Estado::arreglo);
    }
    bool EndObject(TamanoSax) { return pasar(Estado::clave, Estado::fin); }
    bool StartArray() { return pasar(Estado::arreglo, Estado::tamano); }
    bool EndArray(TamanoSax) {
        if (estado_ != Estado::cierre) return false;
        // Un nombre repetido: vale el último.
        cache_.insert_or_assign(clave_, std::move(entrada_));
        entrada_ = {};
        estado_ = Estado::clave;
        return true;
    }

    void reservar(std::size_t miembros) { cache_.reserve(miembros); }
    bool completo() const { return estado_ == Estado::fin; }
    std::string error() const { return {}; }
    Cache tomar() && { return std::move(cache_); }

  private:
    enum class Estado { inicio, clave, arreglo, tamano, hora, digest, cierre, fin };

    bool pasar(Estado desde, Estado hacia) {
        if (estado_ != desde) return false;
        estado_ = hacia;
        return true;
    }
    Estado estado_ = Estado::inicio;
    std::string clave_;
    EntradaCache entrada_;
    Cache cache_;
};

template <class Flujo>
Cache leer_cache_de(Flujo& flujo, std::size_t largo) {
    LectorCache lector;
    // Un miembro ocupa algo más de cien bytes: así la tabla no se rehace mientras se llena.
    // Con tope: un archivo enorme y dañado no debe pedir de golpe una tabla a su medida.
    lector.reservar(std::min<std::size_t>(largo / 100, std::size_t{1} << 21));
    if (leer_sax(flujo, lector) || !lector.completo()) return {};
    return std::move(lector).tomar();
}

}  // namespace

// Una marca de orden de bytes no es JSON: el lector la rechaza como cualquier otro byte.
Cache leer_cache(std::string_view texto) {
    FlujoMemoria flujo(texto);
    return leer_cache_de(flujo, texto.size());
}

void escribir_cache(const Cache& cache, std::ostream& salida) {
    // Orden por path: el formato no lo exige, pero así el archivo no cambia sin motivo.
    std::vector<const Cache::value_type*> miembros;
    miembros.reserve(cache.size());
    for (const auto& miembro : cache) miembros.push_back(&miembro);
    std::ranges::sort(miembros, {},
                      [](const auto* miembro) -> const std::string& { return miembro->first; });
    // Miembro a miembro por el búfer del flujo: nunca el archivo entero en memoria.
    std::string texto;
    salida << '{';
    for (const auto* miembro : miembros) {
        const EntradaCache& entrada = miembro->second;
        texto.clear();
        if (miembro != miembros.front()) texto += ',';
        escribir_cadena_json(texto, miembro->first);
        texto += ":[";
        texto += std::to_string(entrada.estado.tamano);
        texto += ',';
        escribir_nanos(texto, entrada.estado.modificado);
        texto += ',';
        escribir_cadena_json(texto, entrada.digest);
        texto += ']';
        salida.write(texto.data(), static_cast<std::streamsize>(texto.size()));
    }
    salida << '}';
}

std::string escribir_cache(const Cache& cache) {
    std::ostringstream salida;
    escribir_cache(cache, salida);
    return std::move(salida).str();
}

Cache cargar_cache(const std::filesystem::path& carpeta) {
    // Leído por un búfer de 64 KiB, sin copiar el archivo entero a memoria. Si cambia mientras
    // se lee, el texto queda cortado o mezclado y no se acepta.
    std::vector<char> bufer(64 << 10);
    std::filebuf archivo;
    archivo.pubsetbuf(bufer.data(), static_cast<std::streamsize>(bufer.size()));
    if (!archivo.open(carpeta / nombre_cache, std::ios::in | std::ios::binary)) return {};
    auto largo = archivo.pubseekoff(0, std::ios::end);
    if (largo < 0 || archivo.pubseekpos(0) != 0) return {};
    FlujoArchivo flujo(archivo);
    return leer_cache_de(flujo, static_cast<std::size_t>(largo));
}

const std::string* digest_fresco(const Cache& cache, const std::string& path,
                                 const EstadoArchivo& estado) {
    auto entrada = cache.find(path);
    if (entrada == cache.end() || entrada->second.estado != estado) return nullptr;
    return &entrada->second.digest;
}

void anotar(Cache& cache, const std::string& path, EntradaCache entrada) {
    cache.insert_or_assign(path, std::move(entrada));
}

void guardar_cache(const std::filesystem::path& carpeta, const Cache& cache) {
    try {
        auto temporal = carpeta / nombre_cache_temporal;
        {
            std::ofstream archivo(temporal, std::ios::binary | std::ios::trunc);
            escribir_cache(cache, archivo);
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
