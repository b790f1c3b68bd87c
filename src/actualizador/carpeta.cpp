#include "actualizador/carpeta.hpp"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>

#include "actualizador/hexadecimal.hpp"
#include "actualizador/nombre_valido.hpp"
#include "actualizador/ruta_temporal.hpp"
#include "plataforma/archivo_lectura.hpp"
#include "plataforma/listado_carpeta.hpp"
#include "plataforma/ruta_texto.hpp"
#include "plataforma/sha256.hpp"

namespace tavoki {

namespace {

// Donde las rutas son bytes, el texto va tal cual, sin convertirlo.
template <class Caracter>
void anadir_texto(std::basic_string<Caracter>& ruta, std::string_view texto) {
    if constexpr (std::is_same_v<Caracter, char>)
        ruta += texto;
    else
        ruta += ruta_desde_texto(texto).native();
}

}  // namespace

// Los segmentos vacíos ("a//b") y "." se unen tal cual: el sistema los resuelve dentro de
// la misma carpeta, así que no pueden sacar el archivo de la carpeta del cliente.
std::expected<std::filesystem::path, std::string> archivo_local(
    const std::filesystem::path& carpeta, std::string_view path, Separadores separadores) {
    auto rechazo = [&] {
        return std::unexpected("invalid path in manifest: " + std::string(path));
    };
    if (rechazo_del_lanzador(path, separadores)) return rechazo();
    // Con "/" como único separador el texto ya es una ruta relativa que no sale de la carpeta:
    // se une tal cual, sin descomponerla antes (va una vez por archivo en cada comprobación).
    if (separadores == Separadores::solo_barra) {
        auto ruta = carpeta.native();
        if (!ruta.empty() && ruta.back() != '/') ruta += '/';
        anadir_texto(ruta, path);
        return std::filesystem::path(std::move(ruta));
    }
    auto ruta = carpeta;
    bool con_raiz = false;
    cada_segmento(path, separadores, [&](std::string_view parte, bool) {
        auto segmento = ruta_desde_texto(parte);
        // En Windows "a/C:b" traería una unidad a mitad de camino y `/` la tomaría como
        // nueva raíz; un segmento así tampoco nombra nada dentro de la carpeta.
        con_raiz = segmento.has_root_name() || segmento.has_root_directory();
        if (!con_raiz) ruta /= segmento;
        return !con_raiz;
    });
    if (con_raiz) return rechazo();
    return ruta;
}

namespace {

std::expected<std::string, std::string> digest_de(ArchivoLectura& archivo) {
    Sha256 contexto;
    if (!contexto.disponible()) return std::unexpected(std::string("SHA-256 is not available"));

    // Un solo trozo de 1 MiB por archivo, en el montón: los hilos del pool tienen pila corta.
    constexpr std::size_t trozo = 1 << 20;
    auto bufer = std::make_unique_for_overwrite<unsigned char[]>(trozo);
    for (;;) {
        auto leidos = archivo.leer(std::span(bufer.get(), trozo));
        if (!leidos) return std::unexpected(std::move(leidos).error());
        if (*leidos == 0) break;
        contexto.anadir(std::span(bufer.get(), *leidos));
    }

    auto digest = contexto.terminar();
    if (!digest) return std::unexpected(std::string("SHA-256 is not available"));
    return hexadecimal(std::span(*digest));
}

}  // namespace

std::expected<std::string, std::string> digest_archivo(const std::filesystem::path& ruta) {
    auto archivo = ArchivoLectura::abrir(ruta);
    if (!archivo) return std::unexpected(std::move(archivo).error());
    return digest_de(*archivo);
}

std::expected<ArchivoLeido, std::string> estado_y_digest(LectorPorCarpeta& lector,
                                                         const std::filesystem::path& ruta) {
    auto archivo = lector.abrir(ruta);
    if (!archivo) return std::unexpected(std::move(archivo).error());
    auto estado = archivo->estado();
    if (!estado) return std::unexpected(std::move(estado).error());
    auto digest = digest_de(*archivo);
    if (!digest) return std::unexpected(std::move(digest).error());
    return ArchivoLeido{*estado, std::move(*digest)};
}

namespace {

struct Recorrido {
    const std::unordered_set<std::string_view>& listados;
    std::vector<std::string> sobrantes;
    // Carpetas abiertas en la rama actual: un enlace que vuelve a una de ellas cerraría un
    // ciclo y no se vuelve a entrar. Dos enlaces a la misma carpeta fuera de la rama sí se
    // recorren, cada uno con su nombre.
    std::vector<IdentidadCarpeta> rama;

    // Una carpeta mientras se lista: los archivos se resuelven al leer la lista; las
    // subcarpetas se guardan para bajar cuando la lista ya está cerrada, con el nombre del
    // sistema, que las abre aunque no sea Unicode válido (el texto sólo sirve para informar).
    struct Visita final : VisitaCarpeta {
        Recorrido& recorrido;
        const std::string& relativa;
        std::string texto;
        std::vector<std::filesystem::path::string_type> subcarpetas;

        Visita(Recorrido& r, const std::string& rel)
            : recorrido(r), relativa(rel), texto(rel + "/") {}

        const std::string& con_nombre(NombreSistema nombre) {
            texto.resize(relativa.size() + 1);
            anadir_texto_de_nombre(texto, nombre);
            return texto;
        }
        bool entrar(const IdentidadCarpeta& identidad) override {
            if (std::ranges::find(recorrido.rama, identidad) != recorrido.rama.end()) return false;
            recorrido.rama.push_back(identidad);
            return true;
        }
        // Lo que no se puede examinar (un enlace roto, sin permiso) cuenta como archivo.
        void nombre(NombreSistema nombre, bool es_carpeta) override {
            if (es_carpeta) {
                subcarpetas.emplace_back(nombre);
                return;
            }
            const std::string& relativo = con_nombre(nombre);
            if (!recorrido.listados.contains(relativo) && !relativo.ends_with(sufijo_temporal))
                recorrido.sobrantes.push_back(relativo);
        }
    };

    void recorrer(const std::filesystem::path& carpeta, const std::string& relativa) {
        Visita visita(*this, relativa);
        auto profundidad = rama.size();
        if (!listar_carpeta(carpeta, visita) || rama.size() == profundidad) return;
        for (const auto& nombre : visita.subcarpetas)
            recorrer(carpeta / nombre, visita.con_nombre(nombre));
        rama.pop_back();
    }
};

}  // namespace

std::vector<std::string> archivos_sobrantes(const std::filesystem::path& carpeta,
                                            const std::unordered_set<std::string_view>& listados) {
    Recorrido recorrido{listados, {}, {}};
    try {
        for (const char* subcarpeta : subcarpetas_vigiladas)
            recorrido.recorrer(carpeta / subcarpeta, subcarpeta);
    } catch (const std::bad_alloc&) {
        // Sin memoria para más nombres: se entrega lo encontrado, sin fallar.
    }
    std::ranges::sort(recorrido.sobrantes);
    return std::move(recorrido.sobrantes);
}

}  // namespace tavoki
