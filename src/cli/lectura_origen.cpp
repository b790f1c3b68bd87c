#include "cli/lectura_origen.hpp"

#include <algorithm>
#include <vector>

#include "actualizador/hexadecimal.hpp"
#include "plataforma/archivo_lectura.hpp"
#include "plataforma/sha256.hpp"

namespace tavoki {
namespace {

// "-----BEGIN PRIVATE KEY-----", "-----BEGIN EC PRIVATE KEY-----", "-----BEGIN ENCRYPTED
// PRIVATE KEY-----", las de RSA y OpenSSH: todas acaban igual y empiezan igual en su línea.
constexpr std::string_view fin_marca = "PRIVATE KEY-----";
constexpr std::string_view inicio_marca = "-----BEGIN ";
// Lo que se guarda del trozo anterior: la marca entera puede caer entre dos trozos.
constexpr std::size_t arrastre = 64;

bool tiene_marca(std::string_view texto) {
    for (auto pos = texto.find(fin_marca); pos != texto.npos;
         pos = texto.find(fin_marca, pos + 1)) {
        auto linea = texto.substr(0, pos);
        auto salto = linea.find_last_of("\r\n");
        if (salto != linea.npos) linea.remove_prefix(salto + 1);
        if (linea.find(inicio_marca) != linea.npos) return true;
    }
    return false;
}

}  // namespace

std::expected<ArchivoOrigen, std::string> leer_origen(
    const std::filesystem::path& ruta,
    const std::function<std::expected<void, std::string>(std::string_view)>& al_leer) {
    auto archivo = ArchivoLectura::abrir(ruta);
    if (!archivo) return std::unexpected(std::move(archivo).error());
    Sha256 sha;
    if (!sha.disponible()) return std::unexpected(std::string("SHA-256 is not available"));
    ArchivoOrigen leido;
    // Los primeros `arrastre` bytes guardan el final del trozo anterior.
    std::vector<unsigned char> bloque(arrastre + (1u << 20));
    std::size_t previos = 0;
    for (;;) {
        auto leidos = archivo->leer(std::span(bloque).subspan(arrastre));
        if (!leidos) return std::unexpected(std::move(leidos).error());
        if (*leidos == 0) break;
        auto nuevo = std::span(bloque).subspan(arrastre, *leidos);
        sha.anadir(nuevo);
        leido.tamano += *leidos;
        std::string_view visto(reinterpret_cast<const char*>(bloque.data()) + arrastre - previos,
                               previos + *leidos);
        leido.con_clave_privada = leido.con_clave_privada || tiene_marca(visto);
        if (al_leer)
            if (auto seguido = al_leer({reinterpret_cast<const char*>(nuevo.data()), nuevo.size()});
                !seguido)
                return std::unexpected(seguido.error());
        previos = std::min(arrastre, visto.size());
        std::copy(visto.end() - previos, visto.end(),
                  reinterpret_cast<char*>(bloque.data()) + arrastre - previos);
    }
    auto digest = sha.terminar();
    if (!digest) return std::unexpected(std::string("SHA-256 failed"));
    leido.digest = hexadecimal(*digest);
    return leido;
}

}  // namespace tavoki
