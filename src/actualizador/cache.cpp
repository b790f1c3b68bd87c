#include "actualizador/cache.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <iterator>
#include <span>
#include <vector>

#include "actualizador/lectura_sax.hpp"
#include "plataforma/archivo_escritura.hpp"
#include "plataforma/archivo_lectura.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/cadena_json.hpp"

namespace tavoki {

Cache::Cache(std::initializer_list<std::pair<std::string_view, EntradaCache>> miembros) {
    for (const auto& [path, entrada] : miembros) anotar(path, entrada);
}

Cache::Cache(const Cache& otra) {
    reservar(otra.size());
    for (const auto& miembro : otra.miembros_)
        anotar(miembro.path, {miembro.estado, std::string(miembro.digest)});
}

Cache& Cache::operator=(const Cache& otra) {
    if (this != &otra) *this = Cache(otra);
    return *this;
}

void Cache::reservar(std::size_t miembros) {
    miembros_.reserve(miembros);
    // Direccionamiento abierto a media carga como mucho: los sondeos se quedan cortos.
    std::size_t casillas = std::bit_ceil(std::max<std::size_t>(16, miembros * 2));
    if (casillas <= indice_.size()) return;
    indice_.assign(casillas, 0);
    for (std::size_t i = 0; i < miembros_.size(); ++i)
        indice_[hueco(miembros_[i].path)] = static_cast<std::uint32_t>(i + 1);
}

std::size_t Cache::hueco(std::string_view path) const {
    std::size_t mascara = indice_.size() - 1;
    std::size_t clave = std::hash<std::string_view>{}(path);
    std::size_t i = clave & mascara;
    while (indice_[i] != 0 && miembros_[indice_[i] - 1].path != path) i = (i + 1) & mascara;
    return i;
}

const Cache::Miembro* Cache::buscar(std::string_view path) const {
    if (indice_.empty()) return nullptr;
    std::uint32_t posicion = indice_[hueco(path)];
    return posicion == 0 ? nullptr : &miembros_[posicion - 1];
}

const Cache::Miembro* Cache::buscar(std::string_view path, std::size_t& pista) const {
    if (pista < miembros_.size() && miembros_[pista].path == path) return &miembros_[pista++];
    const Miembro* miembro = buscar(path);
    if (miembro) pista = static_cast<std::size_t>(miembro - miembros_.data()) + 1;
    return miembro;
}

std::pair<Cache::Miembro&, bool> Cache::miembro(std::string_view path) {
    if ((miembros_.size() + 1) * 2 > indice_.size())
        reservar(std::max<std::size_t>(16, size() * 2));
    std::uint32_t& posicion = indice_[hueco(path)];
    bool nuevo = posicion == 0;
    if (nuevo) {
        miembros_.push_back({path, {}, {}});
        posicion = static_cast<std::uint32_t>(miembros_.size());
    }
    return {miembros_[posicion - 1], nuevo};
}

void Cache::anotar(std::string_view path, EntradaCache entrada) {
    auto [miembro, nuevo] = this->miembro(path);
    if (nuevo) miembro.path = propias_.emplace_back(path);
    miembro.estado = entrada.estado;
    miembro.digest = propias_.emplace_back(std::move(entrada.digest));
}

bool Cache::operator==(const Cache& otra) const {
    if (size() != otra.size()) return false;
    return std::ranges::all_of(miembros_, [&otra](const Miembro& miembro) {
        const Miembro* suyo = otra.buscar(miembro.path);
        return suyo && suyo->estado == miembro.estado && suyo->digest == miembro.digest;
    });
}

// Lee el texto evento a evento: {"path":[tamaño,hora,"digest"],...}, con las cadenas en su
// sitio dentro del texto de la propia caché. Cualquier evento fuera de su sitio detiene la
// lectura, y entonces no se usa nada de lo leído.
class LectorCache : public ManejadorSax<LectorCache> {
  public:
    // `texto` pasa a ser de la caché: sus miembros apuntarán dentro.
    LectorCache(Cache& cache, std::unique_ptr<char[]> texto, const FlujoEnSitio& flujo)
        : cache_(cache), flujo_(flujo) {
        cache_.texto_ = std::move(texto);
    }

    bool RawNumber(const char*, TamanoSax largo, bool) {
        std::string_view numero = flujo_.ultimos(largo);
        if (siguiente_ == Siguiente::tamano) {
            auto valor = sin_signo_desde_texto<std::uint64_t>(numero);
            if (!valor) return false;
            entrada_.tamano = *valor;
            siguiente_ = Siguiente::hora;
            return true;
        }
        if (siguiente_ != Siguiente::hora) return false;
        auto valor = sin_signo_desde_texto<Nanos>(numero);
        if (!valor) return false;
        entrada_.modificado = *valor;
        siguiente_ = Siguiente::digest;
        return true;
    }
    bool String(const char* texto, TamanoSax largo, bool) {
        std::string_view cadena(texto, largo);
        if (siguiente_ != Siguiente::digest || con_sustituto_suelto(cadena)) return false;
        digest_ = cadena;
        siguiente_ = Siguiente::cierre;
        return true;
    }

    bool StartObject() { return pasar(Siguiente::objeto, Siguiente::clave); }
    bool Key(const char* texto, TamanoSax largo, bool) {
        std::string_view clave(texto, largo);
        if (con_sustituto_suelto(clave)) return false;
        clave_ = clave;
        return pasar(Siguiente::clave, Siguiente::arreglo);
    }
    bool EndObject(TamanoSax) { return pasar(Siguiente::clave, Siguiente::fin); }
    bool StartArray() { return pasar(Siguiente::arreglo, Siguiente::tamano); }
    bool EndArray(TamanoSax) {
        if (siguiente_ != Siguiente::cierre) return false;
        // Un path repetido: vale lo último, en el sitio del primero.
        Cache::Miembro& miembro = cache_.miembro(clave_).first;
        miembro.estado = entrada_;
        miembro.digest = digest_;
        siguiente_ = Siguiente::clave;
        return true;
    }

    bool completo() const { return siguiente_ == Siguiente::fin; }
    std::string error() const { return {}; }

  private:
    // Lo único que el formato admite como siguiente evento; `fin`: ya nada más.
    enum class Siguiente { objeto, clave, arreglo, tamano, hora, digest, cierre, fin };

    bool pasar(Siguiente desde, Siguiente hacia) {
        if (siguiente_ != desde) return false;
        siguiente_ = hacia;
        return true;
    }
    Cache& cache_;
    const FlujoEnSitio& flujo_;
    Siguiente siguiente_ = Siguiente::objeto;
    std::string_view clave_;
    EstadoArchivo entrada_;
    std::string_view digest_;
};

namespace {

// `texto`, de bloque_en_sitio, pasa a ser de la caché.
Cache leer_en_sitio(std::unique_ptr<char[]> texto, std::size_t largo) {
    Cache cache;
    FlujoEnSitio flujo(texto.get(), largo);
    LectorCache lector(cache, std::move(texto), flujo);
    // Un miembro ocupa algo más de cien bytes: así el índice no se rehace mientras se llena.
    // Con tope: un archivo enorme y dañado no debe pedir de golpe una tabla a su medida.
    cache.reservar(std::min<std::size_t>(largo / 100, std::size_t{1} << 21));
    try {
        if (leer_sax(flujo, lector) || !lector.completo()) return {};
    } catch (const std::exception&) {
        return {};  // sin memoria para el índice: como si no hubiera caché
    }
    return cache;
}

void escribir_nanos(std::string& salida, Nanos valor) {
    char cifras[40];
    char* inicio = std::end(cifras);
    do {
        *--inicio = static_cast<char>('0' + static_cast<unsigned>(valor % 10));
        valor /= 10;
    } while (valor != 0);
    salida.append(inicio, std::end(cifras));
}

}  // namespace

// Una marca de orden de bytes no es JSON: el lector la rechaza como cualquier otro byte.
Cache leer_cache(std::string_view texto) {
    auto copia = bloque_en_sitio(texto.size());
    std::ranges::copy(texto, copia.get());
    return leer_en_sitio(std::move(copia), texto.size());
}

bool escribir_cache(const Cache& cache, const std::function<bool(std::string_view)>& salida) {
    // En el orden leído, con lo nuevo detrás: el archivo no cambia sin motivo. Por bloques de
    // 64 KiB: el índice de muchos archivos sale en pocas escrituras y nunca entero en memoria.
    constexpr std::size_t bloque = 64 << 10;
    std::string texto;
    texto.reserve(bloque + 512);
    texto += '{';
    for (const auto& miembro : cache.miembros()) {
        if (&miembro != cache.miembros().data()) texto += ',';
        escribir_cadena_json(texto, miembro.path);
        texto += ":[";
        texto += std::to_string(miembro.estado.tamano);
        texto += ',';
        escribir_nanos(texto, miembro.estado.modificado);
        texto += ',';
        escribir_cadena_json(texto, miembro.digest);
        texto += ']';
        if (texto.size() >= bloque) {
            if (!salida(texto)) return false;
            texto.clear();
        }
    }
    texto += '}';
    return salida(texto);
}

std::string escribir_cache(const Cache& cache) {
    std::string texto;
    escribir_cache(cache, [&texto](std::string_view trozo) {
        texto += trozo;
        return true;
    });
    return texto;
}

Cache cargar_cache(const std::filesystem::path& carpeta) {
    try {
        auto archivo = ArchivoLectura::abrir(carpeta / nombre_cache);
        if (!archivo) return {};
        auto estado = archivo->estado();
        if (!estado) return {};
        auto bytes = static_cast<std::size_t>(estado->tamano);
        auto texto = bloque_en_sitio(bytes);
        auto destino = std::span(reinterpret_cast<unsigned char*>(texto.get()), bytes);
        while (!destino.empty()) {
            auto leidos = archivo->leer(destino);
            if (!leidos || *leidos == 0) return {};
            destino = destino.subspan(*leidos);
        }
        // Si cambia mientras se lee, el texto queda cortado o mezclado y no se acepta.
        unsigned char detras = 0;
        auto fin = archivo->leer(std::span(&detras, 1));
        if (!fin || *fin != 0) return {};
        return leer_en_sitio(std::move(texto), bytes);
    } catch (const std::exception&) {
        return {};  // sin memoria para el archivo entero
    }
}

std::optional<std::string_view> digest_fresco(const Cache& cache, std::string_view path,
                                              const EstadoArchivo& estado) {
    std::size_t pista = 0;
    return digest_fresco(cache, path, estado, pista);
}

std::optional<std::string_view> digest_fresco(const Cache& cache, std::string_view path,
                                              const EstadoArchivo& estado, std::size_t& pista) {
    const Cache::Miembro* miembro = cache.buscar(path, pista);
    if (!miembro || miembro->estado != estado) return std::nullopt;
    return miembro->digest;
}

void guardar_cache(const std::filesystem::path& carpeta, const Cache& cache) {
    try {
        auto temporal = carpeta / nombre_cache_temporal;
        ArchivoEscritura archivo;
        if (!archivo.abrir(temporal, Apertura::desde_cero)) return;
        bool escrito = escribir_cache(cache, [&archivo](std::string_view trozo) {
            return archivo.escribir(trozo).has_value();
        });
        // Escritura incompleta: el archivo de la caché se queda como estaba.
        if (!escrito || !archivo.terminar()) return;
        (void)renombrar_reemplazando(temporal, carpeta / nombre_cache);
    } catch (...) {
        // Sin memoria o sin ruta representable: la caché es un archivo secundario.
    }
}

}  // namespace tavoki
