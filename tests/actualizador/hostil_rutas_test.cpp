// Paths hostiles del manifiesto a través de la comprobación y la actualización: nada fuera de
// la carpeta del cliente se lee ni se escribe.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "actualizador/actualizar.hpp"
#include "actualizador/carpeta.hpp"
#include "actualizador/cliente_http.hpp"
#include "actualizador/comprobar.hpp"
#include "apoyo/carpeta_temporal.hpp"
#include "apoyo/servidor_prueba.hpp"

namespace tavoki {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// El contenido del centinela y de todo lo que sirve el servidor: un path que llegara al
// centinela lo vería "al día", y uno que se descargara lo escribiría.
const std::string contenido = "centinela";

enum class Espera {
    rechazada,  // "invalid path in manifest", sin petición
    dentro,     // se instala dentro de la carpeta, en `dentro`
    falla_so,   // el sistema la rechaza (nombre demasiado largo)
};

// One manifest entry and what must become of it. `path` goes into the manifest exactly as written
// and is later the key for finding its failure, so each case needs a different one; `nombre` only
// labels the test output.
struct CasoRuta {
    std::string nombre;
    std::string path;
    Espera espera;
    std::string dentro;  // relativa a la carpeta del cliente, para Espera::dentro
};

std::string repetir(const std::string& trozo, int veces) {
    std::string salida;
    for (int i = 0; i < veces; ++i) salida += trozo;
    return salida;
}

// Takes the sentinel's real location so that one case can name it by its absolute path. The
// literals with an `s` suffix keep their embedded NUL; as plain literals they would end there, and
// "data/a\0b.txt" would shrink to "data/a".
std::vector<CasoRuta> casos(const fs::path& centinela) {
    // Where the backslash separates, "..\centinela\x.txt" climbs out and is refused; elsewhere it
    // is one ordinary file name and has to be installed under that literal name. The other
    // backslash paths in the list are refused on both kinds of system.
    const Espera barra = separadores_del_sistema == Separadores::barra_y_barra_invertida
                             ? Espera::rechazada
                             : Espera::dentro;
    // The last two cases hit different limits: nombre_largo has one component of 304 characters,
    // over the usual 255, while ruta_larga has components of only 100 but adds up to 50 * 101 + 5
    // = 5055, over Linux's 4096 for a whole path.
    return {
        {"absoluta", centinela.string(), Espera::rechazada, ""},
        {"raiz_unix", "/etc/hostname", Espera::rechazada, ""},
        {"raiz_windows", "\\juego\\centinela\\x.txt", Espera::rechazada, ""},
        {"sube", "../centinela/x.txt", Espera::rechazada, ""},
        {"sube_dos", "../../fuera.txt", Espera::rechazada, ""},
        {"sube_a_mitad", "data/../../centinela/x.txt", Espera::rechazada, ""},
        {"solo_puntos", "..", Espera::rechazada, ""},
        {"acaba_subiendo", "data/..", Espera::rechazada, ""},
        {"sube_con_barras_invertidas", "..\\centinela\\x.txt", barra, "..\\centinela\\x.txt"},
        {"unidad", "C:/Windows/win.ini", Espera::rechazada, ""},
        {"unidad_relativa", "C:x.txt", Espera::rechazada, ""},
        {"unidad_invertida", "c:\\x.txt", Espera::rechazada, ""},
        {"recurso_compartido", "\\\\server\\share\\x.txt", Espera::rechazada, ""},
        {"recurso_compartido_barras", "//server/share/x.txt", Espera::rechazada, ""},
        {"dispositivo", "\\\\?\\C:\\x.txt", Espera::rechazada, ""},
        {"vacia", "", Espera::rechazada, ""},
        {"segmentos_vacios", "data//doble.txt", Espera::dentro, "data/doble.txt"},
        {"punto", "./data/punto.txt", Espera::dentro, "data/punto.txt"},
        {"nulo_que_sube", "..\0/centinela/x.txt"s, Espera::rechazada, ""},
        {"nulo_al_final", "data/..\0"s, Espera::rechazada, ""},
        {"nulo_en_nombre", "data/a\0b.txt"s, Espera::rechazada, ""},
        {"salto_de_linea", "data/a\nb.txt", Espera::dentro, "data/a\nb.txt"},
        {"controles", "data/\x01\x1f\x7f.txt", Espera::dentro, "data/\x01\x1f\x7f.txt"},
        {"nombre_largo", "data/" + std::string(300, 'a') + ".bin", Espera::falla_so, ""},
        {"ruta_larga", repetir(std::string(100, 'b') + "/", 50) + "x.bin", Espera::falla_so, ""},
    };
}

// Todo lo que hay bajo `raiz` fuera de `excluida`: rutas y contenidos.
std::map<std::string, std::string> foto(const fs::path& raiz, const fs::path& excluida) {
    std::map<std::string, std::string> salida;
    for (auto it = fs::recursive_directory_iterator(raiz); it != fs::recursive_directory_iterator();
         ++it) {
        // The paths are compared as spelled, without resolving links, so `excluida` must be built
        // from the same root as `raiz`. `disable_recursion_pending` keeps the walk from entering
        // it; `continue` alone would skip just the folder's own entry.
        if (it->path() == excluida) {
            it.disable_recursion_pending();
            continue;
        }
        std::string texto;
        if (it->is_regular_file()) {
            std::ifstream entrada(it->path(), std::ios::binary);
            texto.assign(std::istreambuf_iterator<char>(entrada), {});
        }
        // Folders go in with an empty text, so a folder created outside the client is noticed too,
        // not only a file.
        salida[it->path().string()] = texto;
    }
    return salida;
}

// Every entry declares the digest and size of `contenido`, which is also what the server sends, so
// a failure has to come from the path and not from verification. With 25 cases of 9 bytes,
// totalSize is 225.
std::string manifiesto_de(const std::vector<CasoRuta>& lista) {
    nlohmann::ordered_json archivos = nlohmann::ordered_json::array();
    for (const auto& caso : lista)
        archivos.push_back({{"path", caso.path},
                            {"sha256", prueba::sha256_hex(contenido)},
                            {"size", contenido.size()}});
    return nlohmann::ordered_json{{"generated", "2026-12-01T10:00:00Z"},
                                  {"count", lista.size()},
                                  {"totalSize", lista.size() * contenido.size()},
                                  {"files", archivos}}
        .dump();
}

TEST(RutasHostiles, never_read_or_write_outside_the_client_folder_through_check_and_update) {
    prueba::CarpetaTemporal raiz;
    auto cliente = raiz.ruta() / "juego" / "cliente";
    fs::create_directories(cliente);
    // Seen from juego/cliente, "../centinela/x.txt" leads to this file and "../../fuera.txt" to
    // the next one, so the climbing paths have a real target to hit.
    auto centinela = raiz.escribir("juego/centinela/x.txt", contenido);
    raiz.escribir("fuera.txt", contenido);
    auto lista = casos(centinela);
    // Taken once both decoys exist and before the check and the update run; any later and their
    // own damage could end up in the reference.
    auto antes = foto(raiz.ruta(), cliente);

    prueba::ServidorPrueba servidor;
    auto manifiesto = manifiesto_de(lista);
    servidor.guion([&](const prueba::PeticionRecibida& peticion) {
        if (peticion.ruta == "/patch/manifest.json")
            return prueba::RespuestaGuionada{.cuerpo = manifiesto};
        return prueba::RespuestaGuionada{.cuerpo = contenido};
    });
    AjustesMotor ajustes;
    ajustes.http.base = servidor.base();
    ajustes.http.raices_pem = servidor.raiz_pem();
    ajustes.descarga.espera_unidad = std::chrono::milliseconds(1);
    ajustes.descarga.intentos = 2;

    // Ningún destino existe dentro: todo pendiente, aunque fuera haya un archivo con ese digest.
    auto plan = comprobar(cliente.string(), TipoComprobacion::forzada, ajustes.http, std::nullopt);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    EXPECT_EQ(plan->al_dia, 0u);
    // The check keeps the invalid paths as pending; it is `actualizar` that reports them as
    // failed.
    ASSERT_EQ(plan->pendientes.size(), lista.size());

    auto resultado = actualizar(cliente.string(), *plan, ajustes, {});
    std::map<std::string, std::string> fallidos(resultado.fallidos.begin(),
                                                resultado.fallidos.end());
    auto peticiones = servidor.peticiones();
    for (const auto& caso : lista) {
        SCOPED_TRACE(caso.nombre);
        auto fallo = fallidos.find(caso.path);
        switch (caso.espera) {
            case Espera::rechazada:
                ASSERT_NE(fallo, fallidos.end());
                EXPECT_NE(fallo->second.find("invalid path in manifest"), std::string::npos)
                    << fallo->second;
                break;
            case Espera::dentro:
                // `fallo->second` is evaluated only when the expectation fails, and then the
                // iterator does point to an entry.
                EXPECT_EQ(fallo, fallidos.end()) << fallo->second;
                EXPECT_EQ(raiz.leer("juego/cliente/" + caso.dentro), contenido);
                break;
            case Espera::falla_so:
                ASSERT_NE(fallo, fallidos.end());
                EXPECT_NE(fallo->second.find("too long"), std::string::npos) << fallo->second;
                break;
        }
    }
    // Lo rechazado no llega al servidor.
    std::size_t instaladas = 0;
    for (const auto& caso : lista) {
        auto url = url_archivo(servidor.base(), caso.path);
        bool pedida = std::ranges::any_of(
            peticiones, [&](const auto& p) { return servidor.origen() + p.ruta == url; });
        // Lo aceptado puede llegar con otra URL: curl quita los segmentos "." antes de pedir.
        if (caso.espera == Espera::rechazada) {
            EXPECT_FALSE(pedida) << caso.nombre;
        }
        // Adds 1 for each case expected inside. Where the backslash is an ordinary character that
        // gives 5 of 25, so the update must report exactly 20 failures: 18 refused paths and 2
        // that are too long.
        instaladas += caso.espera == Espera::dentro;
    }
    EXPECT_EQ(resultado.fallidos.size(), lista.size() - instaladas);

    EXPECT_EQ(foto(raiz.ruta(), cliente), antes) << "something outside the client folder changed";

    // La siguiente comprobación ve al día justo lo instalado.
    auto despues =
        comprobar(cliente.string(), TipoComprobacion::normal, ajustes.http, std::nullopt);
    ASSERT_TRUE(despues.has_value()) << despues.error();
    EXPECT_EQ(despues->al_dia, instaladas);
}

}  // namespace
}  // namespace tavoki
