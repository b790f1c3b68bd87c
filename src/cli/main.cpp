// tavoki-patch: el motor del lanzador sin ventana, para operadores y para depurar.
#include <chrono>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "actualizador/actualizar.hpp"
#include "actualizador/comprobar.hpp"
#include "actualizador/escritor_registros.hpp"
#include "actualizador/formatos_p256.hpp"
#include "actualizador/version_manifiesto.hpp"
#include "cli/aplicacion_consola.hpp"
#include "cli/avance_publicacion.hpp"
#include "cli/doctor.hpp"
#include "cli/publicar.hpp"
#include "cli/tamano_legible.hpp"
#include "lanzador/archivos_propios.hpp"
#include "lanzador/configuracion.hpp"
#include "lanzador/juego.hpp"
#include "lanzador/puente.hpp"
#include "lanzador/registro_inicio.hpp"
#include "lanzador/version_lanzador.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/consola.hpp"
#include "plataforma/registro_diagnostico.hpp"
#include "plataforma/ruta_texto.hpp"
#include "plataforma/volcado_fallo.hpp"

namespace {

using namespace tavoki;

// Filled by CLI11 while it parses. An empty string means the option was not given, and `ajustes`
// then keeps the built-in value.
struct Opciones {
    std::string servidor;
    std::string raices;
    std::string clave;  // la clave pública que sustituye a la de fábrica
};

// Reads the whole file without newline conversion. The check looks at `archivo`, which is in a
// failed state when the file did not open. An empty file sets the fail bit of `texto` instead, so
// it comes back as an empty string and not as an error.
std::expected<std::string, std::string> leer_texto(const std::string& ruta) {
    std::ifstream archivo(ruta_desde_texto(ruta), std::ios::binary);
    std::ostringstream texto;
    texto << archivo.rdbuf();
    if (!archivo) return std::unexpected("could not read " + ruta);
    return texto.str();
}

// Starts from the built-in settings and replaces only what the command line gave. Each of the
// three options is independent of the others, and the first file that cannot be used ends the
// function with a message that `main` prints before exiting with 2.
std::expected<AjustesLanzador, std::string> ajustes(const Opciones& opciones) {
    AjustesLanzador resultado = ajustes_de_fabrica();
    if (!opciones.servidor.empty()) {
        // Trailing slashes are dropped, so a base ending in "/patch//" is kept as "/patch". A
        // value made of slashes alone ends up empty, where the loop stops because an empty string
        // ends with nothing.
        std::string base = opciones.servidor;
        while (base.ends_with('/')) base.pop_back();
        resultado.motor.http.base = base;
    }
    if (!opciones.raices.empty()) {
        auto texto = leer_texto(opciones.raices);
        if (!texto) return std::unexpected(texto.error());
        resultado.motor.http.raices_pem = *texto;
    }
    if (!opciones.clave.empty()) {
        auto texto = leer_texto(opciones.clave);
        if (!texto) return std::unexpected(texto.error());
        // Parsed here only to reject a bad key file at once, with its path in the message. What
        // the settings keep is the PEM text, not the parsed keys.
        if (auto claves = leer_claves_publicas(*texto); !claves)
            return std::unexpected(opciones.clave + ": " + claves.error());
        resultado.motor.http.clave_publicador = *texto;
    }
    return resultado;
}

// La clave privada de `publish --sign` y `resign`, leída antes de publicar nada.
std::expected<ClavePrivadaP256, std::string> clave_para_firmar(const std::string& ruta) {
    auto texto = leer_texto(ruta);
    if (!texto) return std::unexpected(texto.error());
    // The parser sees just the text, so the path is added to its error here; otherwise the
    // operator would not know which file is meant.
    auto clave = leer_clave_privada(*texto);
    if (!clave) return std::unexpected(ruta + ": " + clave.error());
    // A warning and nothing more: signing goes on with this key. It goes to stderr, so the
    // standard output of the order stays the same.
    if (legible_por_otros(ruta_desde_texto(ruta)))
        std::cerr << "warning: " << ruta
                  << " is readable by other users; make it readable by you only (chmod 600)"
                  << std::endl;
    return clave;
}

// The tail of the final message of `publish` and `resign`, hence the leading comma. A manifest
// without a sequence counts as unsigned and adds nothing. Sequence 7 on channel live without
// expiry gives ", signed: sequence 7, channel live, no expiry".
std::string descripcion_version(const VersionManifiesto& version) {
    if (!version.sequence) return "";
    return ", signed: sequence " + std::to_string(*version.sequence) + ", channel " +
           version.channel.value_or("") + ", " +
           (version.expires ? "expires " + fecha_utc(*version.expires) : "no expiry");
}

// Exits with 2 when the signing key cannot be loaded, which is found out before `publicar` is
// called, and with 1 when publishing itself fails. Without `--sign`, `firmado` stays empty and the
// channel and days are not passed on.
int orden_publish(const std::string& origen, const std::string& destino,
                  const std::string& generado, const std::string& firma, const std::string& canal,
                  std::optional<std::uint64_t> dias, int nivel,
                  const std::vector<std::string>& permitidas) {
    std::optional<Firmado> firmado;
    if (!firma.empty()) {
        auto leida = clave_para_firmar(firma);
        if (!leida) {
            std::cerr << leida.error() << std::endl;
            return 2;
        }
        // The path of the key travels together with the key itself, so `publicar` receives both.
        firmado = Firmado{*leida, ruta_desde_texto(firma), canal, dias};
    }
    // An empty stamp is turned into nullopt, which tells `publicar` that the operator gave none.
    // The `--allow-key-in` list is passed as typed.
    auto manifiesto = publicar(ruta_desde_texto(origen), ruta_desde_texto(destino),
                               generado.empty() ? std::nullopt : std::optional(generado), firmado,
                               {.nivel = nivel, .al_avanzar = avance_en_consola()}, permitidas);
    if (!manifiesto) {
        std::cerr << manifiesto.error() << std::endl;
        return 1;
    }
    std::cout << "Published " << manifiesto->count << " files ("
              << tamano_legible(manifiesto->total_size) << ") to " << destino
              << descripcion_version(manifiesto->version) << std::endl;
    return 0;
}

// Uses the same exit codes as `orden_publish`: 2 for a key that cannot be loaded, 1 for a failed
// operation. There is no channel argument, because this order has no `--channel` option.
int orden_resign(const std::string& destino, const std::string& firma,
                 std::optional<std::uint64_t> dias) {
    auto clave = clave_para_firmar(firma);
    if (!clave) {
        std::cerr << clave.error() << std::endl;
        return 2;
    }
    auto manifiesto = refirmar(ruta_desde_texto(destino), *clave, dias);
    if (!manifiesto) {
        std::cerr << manifiesto.error() << std::endl;
        return 1;
    }
    std::cout << "Re-signed " << destino << descripcion_version(manifiesto->version) << std::endl;
    return 0;
}

int orden_keygen(const std::string& salida) {
    auto clave = generar_p256();
    if (!clave) {
        std::cerr << clave.error() << std::endl;
        return 1;
    }
    // The private key is written before anything is printed. If that fails, the order ends here
    // and no public key reaches stdout, so nobody can build a launcher with a key whose private
    // half was lost.
    if (auto escrita =
            crear_archivo_privado(ruta_desde_texto(salida), escribir_clave_privada(*clave));
        !escrita) {
        std::cerr << "could not write " << salida << ": " << escrita.error() << std::endl;
        return 1;
    }
    // Por la salida estándar sólo la clave pública, para poder guardarla con ">".
    std::cerr << "Private key written to " << salida
              << " (readable by you only). Keep it off the patch server.\n"
                 "Public key (build the launcher with -DTAVOKI_PATCH_KEY=<a file holding it>):"
              << std::endl;
    // Flushed as it is, with no newline added, since the redirected output has to be exactly the
    // key text.
    std::cout << escribir_clave_publica(clave->publica) << std::flush;
    return 0;
}

// The readable form of a plan; `orden_check` uses it when `--json` is absent. With nothing pending
// it ends after the "Up to date" line, so the count of unlisted files appears only next to a list
// of downloads.
void resumen_plan(const Plan& plan) {
    std::cout << "Patch of " << plan.publicado << ": " << plan.total_archivos << " files, "
              << tamano_legible(plan.total_bytes) << "\n";
    if (plan.pendientes.empty()) {
        std::cout << "Up to date (" << plan.al_dia << " files checked)\n";
        return;
    }
    std::cout << plan.pendientes.size() << " to download (" << plan.nuevos << " new, "
              << plan.distintos << " different), " << tamano_legible(plan.bytes) << "\n";
    for (const auto& archivo : plan.pendientes) std::cout << "  " << archivo.path << "\n";
    if (!plan.sobrantes.empty())
        std::cout << plan.sobrantes.size() << " unlisted files in the watched folders\n";
}

// Exit status 0 means that the check could be made, not that the folder is up to date: a plan with
// pending files also returns 0. A script that needs the difference has to read the plan, for
// example with `--json`.
int orden_check(const AjustesLanzador& e, const std::string& dir, bool forzar, bool json) {
    auto plan = comprobar(dir, forzar ? TipoComprobacion::forzada : TipoComprobacion::normal,
                          e.motor.http, nombre_sin_mirar(e.motor.http));
    if (!plan) {
        // The message goes both to the diagnostic record and to stderr, because the record alone
        // may not be visible to whoever typed the order.
        registrar_error("check failed: " + plan.error());
        std::cerr << plan.error() << std::endl;
        return 1;
    }
    if (json)
        std::cout << escribir_plan(*plan) << std::endl;
    else
        resumen_plan(*plan);
    return 0;
}

int orden_update(const AjustesLanzador& e, const std::string& dir, bool json) {
    // Con clave, tavoki-patch también se sustituye a sí mismo si la carpeta lo lleva; no
    // vuelve a arrancar.
    auto plan =
        comprobar(dir, TipoComprobacion::normal, e.motor.http, nombre_sin_mirar(e.motor.http));
    if (!plan) {
        registrar_error("check failed: " + plan.error());
        std::cerr << plan.error() << std::endl;
        return 1;
    }
    // Decides the form of the progress. On a terminal one line is rewritten in place; redirected
    // output gets one line per event, free of control codes. With `--json` this is false, so the
    // extra newline further down cannot slip in between the JSON lines.
    bool terminal = !json && salida_es_terminal();
    // Taken after the check, so the time spent comparing the folder does not lower the download
    // rate.
    auto inicio = std::chrono::steady_clock::now();
    // The callback refers to `json`, `terminal` and `inicio` of this function, so it must not be
    // kept beyond its return. With `--json` it writes one event per line and skips the rate.
    auto resultado = actualizar(dir, *plan, con_archivos_en_uso(e.motor), [&](const Progreso& p) {
        if (json) {
            std::cout << escribir_progreso(p) << std::endl;
            return;
        }
        double segundos =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        // An average since the start, not the speed of the moment: 10,000,000 bytes after 4
        // seconds give 2,500,000 per second. The condition avoids dividing by zero when the first
        // event arrives before the clock has advanced.
        auto ritmo = segundos > 0 ? static_cast<std::uint64_t>(p.bytes_hechos / segundos) : 0;
        // "\r" goes back to the start of the line and "\033[K" erases to its end, so a shorter
        // file name leaves no remains of the longer one before it. The flush is needed because on
        // a terminal no newline follows.
        std::cout << (terminal ? "\r\033[K" : "") << p.hechos << "/" << p.total << " files  "
                  << tamano_legible(p.bytes_hechos) << " of " << tamano_legible(p.bytes_total)
                  << "  " << tamano_legible(ritmo) << "/s  " << (p.error ? "FAILED " : "")
                  << p.archivo << (terminal ? "" : "\n") << std::flush;
    });
    if (json) {
        std::cout << escribir_resultado(resultado) << std::endl;
    } else {
        // The last progress line was left open on the terminal, and the result would otherwise be
        // written right behind it. A plan without pending files skips the newline.
        if (terminal && !plan->pendientes.empty()) std::cout << "\n";
        std::cout << resultado.mensaje << "\n";
        for (const auto& [path, mensaje] : resultado.fallidos)
            std::cout << "  " << path << ": " << mensaje << "\n";
    }
    // The status follows `ok` of the result and not the number of failures listed above.
    return resultado.ok ? 0 : 1;
}

int orden_doctor(const AjustesLanzador& e, const std::string& dir, bool json) {
    auto pasos = diagnosticar(e, dir);
    // The JSON report gets its final newline here, while the text report is printed just as
    // `informe_texto` returns it. The same `pasos` then decide the exit status, so report and
    // status agree.
    std::cout << (json ? informe_json(pasos) + "\n" : informe_texto(pasos)) << std::flush;
    return salida_doctor(pasos);
}

// Sends one command through the launcher's own dispatcher and makes it synchronous: the answer
// callback fulfils a promise and this thread waits for it. Events that the command raises
// meanwhile are printed as "event" lines, and the answer as a single "ok" or "error" line.
int orden_call(const AjustesLanzador& e, const std::string& comando,
               const std::string& argumentos) {
    auto aplicacion = std::make_shared<AplicacionConsola>(
        [](const std::string& evento, const std::string& carga) {
            std::cout << "event " << evento << " " << carga << std::endl;
        });
    // Has to be obtained while `aplicacion` is still held, since the pointer is reset before the
    // wait at the end.
    auto soltada = aplicacion->soltada();
    std::promise<Respuesta> respuesta;
    // Missing arguments become an empty JSON object. The callback refers to the local promise,
    // which accepts one value: a second answer would make `set_value` throw.
    Llamada llamada{comando, argumentos.empty() ? "{}" : argumentos,
                    [&respuesta](Respuesta r) { respuesta.set_value(std::move(r)); }, aplicacion};
    // Gives up this function's share of the handle and leaves only the one inside `llamada`. If it
    // were kept, the final wait would be waiting for a handle that this same function still holds.
    aplicacion.reset();
    // An unknown command has to return here, because no answer would come to release the wait on
    // the future below.
    if (!despachar(std::move(llamada), e)) {
        std::cout << "error " << comando_desconocido(comando) << std::endl;
        return 1;
    }
    // Blocks until the callback delivers the answer, from whichever thread it runs on.
    auto r = respuesta.get_future().get();
    if (r)
        std::cout << "ok " << *r << std::endl;
    else
        std::cout << "error " << r.error() << std::endl;
    // Como en el lanzador, una salida programada (tras `jugar`) llega luego desde su hilo y
    // termina el proceso con su código; sólo quien guarda el asa puede pedirla.
    soltada.wait();
    // Reached when no programmed exit ended the process first; an error answer then gives 1.
    return r ? 0 : 1;
}

}  // namespace

// Declares the orders, parses the command line and runs the one chosen. There are two groups:
// `keygen`, `publish` and `resign` return early, without server settings, crash dump or start
// record; `check`, `update`, `doctor` and `call` first go through `ajustes`, then through those
// preparations, and end by recording their exit status.
int main(int argc, char** argv) {
    preparar_consola();
    // Owns the strings that `punteros_argumentos` points into, so it must stay alive and unchanged
    // until parsing is over.
    auto argumentos_programa = argumentos_utf8(argc, argv);
    std::vector<char*> punteros_argumentos;
    for (auto& argumento : argumentos_programa) punteros_argumentos.push_back(argumento.data());
    CLI::App app{"tavoki-patch: check, update and publish TavoKI game clients"};
    // En Windows CLI11 tomaría "/games/tavoki" por una opción "/x": una misma orden tiene que
    // decir lo mismo en los dos sistemas. Las subórdenes lo heredan al crearse.
    app.allow_windows_style_options(false);
    // Exactly one order per run. The final `else` that runs `call` relies on this.
    app.require_subcommand(1);
    Opciones opciones;
    // Adds the three server options to an order. The orders that use it write to the same
    // `opciones`, which causes no conflict because only one of them can be parsed in a run.
    auto opciones_red = [&](CLI::App* orden) {
        orden->add_option("--server", opciones.servidor,
                          "Patch base URL (replaces the built-in one)");
        orden
            ->add_option("--ca", opciones.raices,
                         "PEM bundle of trusted roots (replaces the built-in ones)")
            ->check(CLI::ExistingFile);
        orden
            ->add_option("--key", opciones.clave,
                         "Publisher's public key (PEM); manifests must be signed with its "
                         "private half (replaces the built-in one)")
            ->check(CLI::ExistingFile);
    };

    // Shared between orders: `destino` is OUT for `publish`, `resign` and `keygen`, and `firma` is
    // the `--sign` file of the first two. CLI11 keeps references to these variables, so they have
    // to outlive the parse.
    std::string origen, destino, generado, firma, dir, comando, argumentos, canal = "live";
    std::vector<std::string> claves_permitidas;
    std::optional<std::uint64_t> dias;
    bool forzar = false, json = false;
    // `--expires-in` is refused without the `--sign` option passed as `firmar`, which therefore
    // has to be created first. Zero days are refused too; an absent option leaves `dias` empty,
    // meaning no expiry.
    auto opcion_caducidad = [&](CLI::App* orden, CLI::Option* firmar) {
        orden
            ->add_option("--expires-in", dias,
                         "Days until launchers refuse this manifest (default: it never expires); "
                         "re-sign before then with `resign`")
            ->check(CLI::PositiveNumber)
            ->needs(firmar);
    };

    auto* publish = app.add_subcommand("publish", "Publish a client folder as a patch tree");
    publish->add_option("SOURCE", origen)->required();
    publish->add_option("OUT", destino)->required();
    publish->add_option("--generated", generado, "Publication stamp (default: now, UTC)");
    auto* firmar_publish =
        publish
            ->add_option("--sign", firma,
                         "Private key (PEM) to sign the manifest with: writes manifest.json.sig")
            ->check(CLI::ExistingFile);
    // A CLI11 check returns an empty string to accept the value and a message to reject it. The
    // default "live" does not count as giving the option, so an unsigned `publish` is not asked
    // for `--sign`.
    publish
        ->add_option("--channel", canal,
                     "Channel of a signed manifest (default: live); launchers accept only theirs")
        ->check([](const std::string& valor) {
            return canal_valido(valor) ? "" : "a channel is letters, digits, '.', '_' and '-'";
        })
        ->needs(firmar_publish);
    opcion_caducidad(publish, firmar_publish);
    // Holds the default before parsing, so it stays in force when `--level` is absent; a value
    // outside the two limits is rejected by the parser.
    int nivel = nivel_compresion_trozos;
    publish
        ->add_option("--level", nivel,
                     "zstd level of the chunks of files not published before (default: " +
                         std::to_string(nivel_compresion_trozos) + ")")
        ->check(CLI::Range(nivel_minimo_trozos, nivel_maximo_trozos));
    publish
        ->add_option("--allow-key-in", claves_permitidas,
                     "Publish this file although it holds a private key (PEM), after a look; "
                     "PATH as the manifest lists it, relative to SOURCE (repeatable). Never "
                     "the --sign key")
        // Un valor por vez: `--allow-key-in x SOURCE OUT` no se traga SOURCE ni OUT.
        ->allow_extra_args(false);

    auto* resign = app.add_subcommand(
        "resign", "Renew the sequence, expiry and signature of a published tree (no file copied)");
    resign->add_option("OUT", destino)->required();
    auto* firmar_resign =
        resign->add_option("--sign", firma, "Private key (PEM) to sign the manifest with")
            ->check(CLI::ExistingFile)
            ->required();
    opcion_caducidad(resign, firmar_resign);

    auto* keygen = app.add_subcommand(
        "keygen", "Make a publisher key pair: the private key to OUT, the public key to stdout");
    keygen->add_option("OUT", destino, "New file for the private key (never overwritten)")
        ->required();

    auto* check = app.add_subcommand("check", "Check a client folder against the patch server");
    check->add_option("DIR", dir)->required();
    check->add_flag("--force", forzar, "Hash every file, ignoring the local index cache");
    check->add_flag("--json", json, "Print the plan as JSON");
    opciones_red(check);

    auto* update = app.add_subcommand("update", "Bring a client folder up to date");
    update->add_option("DIR", dir)->required();
    update->add_flag("--json", json, "Print progress events and the result as JSON");
    opciones_red(update);

    auto* call = app.add_subcommand("call", "Call a launcher command through its command bridge");
    call->add_option("COMMAND", comando)->required();
    call->add_option("ARGS_JSON", argumentos);
    opciones_red(call);

    auto* doctor = app.add_subcommand(
        "doctor", "Report, step by step, why this machine can or cannot check for updates");
    // Optional here, unlike in `check` and `update`: if it stays empty, `carpeta_cliente()` is
    // used when the order runs.
    doctor->add_option("DIR", dir, "Client folder (default: the launcher's own)");
    doctor->add_flag("--json", json, "Print the steps as JSON");
    opciones_red(doctor);

    // Detrás de cada suborden, como las demás opciones: `check DIR -v`.
    bool detallado = false;
    // With a filter, `get_subcommands` goes through the declared orders; without one it would
    // return those already parsed, which are none at this point. An order added below this loop
    // would lack `-v`.
    for (auto* orden : app.get_subcommands([](CLI::App*) { return true; }))
        orden->add_flag("-v,--verbose", detallado, "Write the diagnostic records to stderr");
    app.set_version_flag("--version", std::string(version_lanzador()));

    // The macro returns from `main` on a parse error, and also after `--help` or `--version`, so
    // nothing below runs in those cases.
    CLI11_PARSE(app, static_cast<int>(punteros_argumentos.size()), punteros_argumentos.data());

    // Las órdenes de operador sólo registran con -v, y sólo en el error estándar.
    if (detallado && (keygen->parsed() || publish->parsed() || resign->parsed()))
        abrir_registro({.archivo = std::nullopt, .consola = true});
    if (keygen->parsed()) return orden_keygen(destino);
    if (publish->parsed())
        return orden_publish(origen, destino, generado, firma, canal, dias, nivel,
                             claves_permitidas);
    if (resign->parsed()) return orden_resign(destino, firma, dias);
    // Reads the files behind `--ca` and `--key`. A failure exits with 2, before the crash dump and
    // the record are set up.
    auto e = ajustes(opciones);
    if (!e) {
        std::cerr << e.error() << std::endl;
        return 2;
    }
    // Antes de la línea de arranque: quien la ve sabe que una caída ya deja su volcado.
    preparar_volcado_fallo();
    iniciar_registro("tavoki-patch", *e, detallado);
    // Con clave, el apartado que dejó un `update` que sustituyó a este ejecutable se borra en
    // el siguiente arranque que comprueba: el proceso que lo apartó ya terminó. `call comprobar`
    // lo borra en el puente; `doctor` sólo mira, y sin clave no hay nada que listar.
    if (check->parsed() || update->parsed()) limpiar_apartados_propios(e->motor.http);
    int codigo = 0;
    if (check->parsed())
        codigo = orden_check(*e, dir, forzar, json);
    else if (update->parsed())
        codigo = orden_update(*e, dir, json);
    else if (doctor->parsed())
        codigo = orden_doctor(*e, dir.empty() ? carpeta_cliente() : dir, json);
    else
        codigo = orden_call(*e, comando, argumentos);
    // The orders of the first group and the early exit with 2 do not reach this record.
    registrar_info("exit status " + std::to_string(codigo));
    return codigo;
}
