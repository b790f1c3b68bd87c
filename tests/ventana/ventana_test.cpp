// La ventana real (GTK + WebKitGTK) con una página de prueba, bajo un servidor X virtual.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include <gdk/gdkx.h>

#include "lanzador/configuracion_ventana.hpp"
#include "plataforma/gtk/escritorio.hpp"

namespace tavoki::pagina_prueba {
// Drives a real window and web view through the whole command bridge. The fixture builds the
// desktop, opens the window and iterates the GLib main loop by hand until the test page reports
// that it is ready. Tests then run JavaScript in the page and read the result as JSON, while
// commands travel from the page's bridge to Despacho, which answers at once or from another
// thread. Asynchronous results arrive while esperar iterates the loop, so a test must wait through
// it and never by sleeping. Each test has its own fixture and may navigate away or close the
// window.
extern const std::string_view index_html, prueba_js, firmado_js, otra_html, icono_png;
extern const std::string_view hash_firmado_js;
}  // namespace tavoki::pagina_prueba

namespace tavoki {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Longer than plazo_evaluacion because conditions often evaluate something in the page: 20 s
// leaves room for six evaluations lost at 3 s each before the wait gives up.
constexpr std::chrono::milliseconds plazo_espera = 20s;
// Una evaluación puede perderse si la página navega mientras tanto.
constexpr std::chrono::milliseconds plazo_evaluacion = 3s;

// La del lanzador, con la página de prueba en lugar de la suya.
ConfiguracionVentana configuracion_prueba() {
    return configuracion_lanzador({{"/index.html", pagina_prueba::index_html},
                                   {"/prueba.js", pagina_prueba::prueba_js},
                                   {"/firmado.js", pagina_prueba::firmado_js},
                                   {"/otra.html", pagina_prueba::otra_html}},
                                  pagina_prueba::hash_firmado_js, pagina_prueba::icono_png);
}

// Despachador de prueba: anota los comandos que le llegan.
struct Despacho {
    std::mutex mutex;
    std::vector<std::string> recibidos;

    // Returns a copy made under the lock, so the caller can read it while further commands are
    // being recorded.
    std::vector<std::string> anotados() {
        std::lock_guard cierre(mutex);
        return recibidos;
    }

    void operator()(Llamada peticion) {
        {
            // The inner block releases the lock before the command is answered, so it covers the
            // append and nothing else.
            std::lock_guard cierre(mutex);
            recibidos.push_back(peticion.comando);
        }
        auto argumentos = json::parse(peticion.argumentos_json);
        if (peticion.comando == "eco") {
            peticion.responder(argumentos.dump());
        } else if (peticion.comando == "falla") {
            peticion.responder(std::unexpected("No se pudo: “ñ” <b>"));
        } else if (peticion.comando == "desde_otro_hilo") {
            // The responder is copied into the thread because peticion ends with this call, while
            // the detached thread goes on. The pause lets the call return before the answer is
            // given.
            std::thread([responder = peticion.responder] {
                std::this_thread::sleep_for(50ms);
                responder(R"({"hilo":"otro"})");
                responder(R"({"hilo":"segunda respuesta, ignorada"})");
            }).detach();
        } else if (peticion.comando == "emitir") {
            int cantidad = argumentos.at("cantidad").get<int>();
            // Here the whole request is copied, since the thread needs both aplicacion and
            // responder. The answer is sent after the last event.
            std::thread([peticion, cantidad] {
                for (int i = 0; i < cantidad; ++i) {
                    peticion.aplicacion->emitir("tic", json{{"n", i}}.dump());
                }
                peticion.responder("null");
            }).detach();
        } else {
            peticion.responder(std::unexpected("Command " + peticion.comando + " not found"));
        }
    }
};

class Ventana : public ::testing::Test {
  protected:
    void SetUp() override {
        auto construido = construir_escritorio(configuracion_prueba(),
                                               [this](Llamada p) { despacho(std::move(p)); });
        ASSERT_TRUE(construido.has_value()) << construido.error().descripcion;
        escritorio = *construido;
        ASSERT_TRUE(abrir_ventana(*escritorio).has_value());
        // Until the page's script has run, window.prueba is undefined and the evaluation gives
        // "undefined" or an error text, neither of which equals "true", so the wait simply tries
        // again.
        ASSERT_TRUE(esperar([&] {
            return evaluar("window.prueba && window.prueba.listo") == "true";
        })) << "la página de prueba no terminó de cargar: "
            << uri() << " "
            << evaluar(
                   "[document.readyState, typeof window.puente, JSON.stringify(window.prueba)]");
    }

    // Itera el bucle principal hasta que `condicion` se cumple o vence el plazo.
    bool esperar(const std::function<bool()>& condicion,
                 std::chrono::milliseconds plazo = plazo_espera) {
        // An iteration with TRUE blocks until some source is ready. This 20 ms timer guarantees
        // one, so that the deadline and changes made by other threads are noticed; without it a
        // quiet loop could sleep past the limit.
        guint latido = g_timeout_add(
            20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        auto limite = std::chrono::steady_clock::now() + plazo;
        bool cumplida = false;
        // The condition is tried before the clock: one that already holds needs no iteration, and
        // one met during the last iteration still counts.
        while (!(cumplida = condicion()) && std::chrono::steady_clock::now() < limite) {
            g_main_context_iteration(nullptr, TRUE);
        }
        // The timer's callback asks to continue, so it would keep firing after this call if it
        // were not removed here.
        g_source_remove(latido);
        return cumplida;
    }

    // Ejecuta el cuerpo de una función asíncrona en la página y da su resultado como JSON.
    std::string ejecutar_en_pagina(const std::string& cuerpo) {
        struct Estado {
            bool hecho = false;
            std::string resultado;
        };
        // La respuesta puede llegar después del plazo: el estado vive hasta entonces.
        auto estado = std::make_shared<Estado>();
        // The length -1 means that the text ends at its first null, so a null within the script
        // has to arrive escaped. The last argument is a heap copy of the shared pointer, handed
        // over to the callback.
        webkit_web_view_call_async_javascript_function(
            escritorio->vista, cuerpo.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* vista, GAsyncResult* resultado, gpointer datos) {
                // Takes ownership of that heap copy and deletes it on return. The state itself
                // goes when both this side and the waiting function have released it.
                std::unique_ptr<std::shared_ptr<Estado>> estado(
                    static_cast<std::shared_ptr<Estado>*>(datos));
                GError* error = nullptr;
                JSCValue* valor = webkit_web_view_call_async_javascript_function_finish(
                    WEBKIT_WEB_VIEW(vista), resultado, &error);
                // A null value means that the script threw or could not run, and then error is
                // set.
                if (valor) {
                    // Values with no JSON form, such as undefined, give a null text, which is
                    // turned into the word "undefined".
                    char* texto = jsc_value_to_json(valor, 0);
                    (*estado)->resultado = texto ? texto : "undefined";
                    g_free(texto);
                    g_object_unref(valor);
                } else {
                    (*estado)->resultado = std::string("excepción: ") + error->message;
                    g_clear_error(&error);
                }
                (*estado)->hecho = true;
            },
            new std::shared_ptr<Estado>(estado));
        // This wait may run inside the condition of an outer esperar. When it expires, "sin
        // respuesta" matches no expected value, so the outer wait evaluates again.
        esperar([&] { return estado->hecho; }, plazo_evaluacion);
        return estado->hecho ? estado->resultado : "sin respuesta";
    }

    // Takes an expression, not statements. A string comes back with its JSON quotes: the title
    // Otra gives "Otra" including the quotes, which is why the tests compare it with raw literals.
    std::string evaluar(const std::string& expresion) {
        return ejecutar_en_pagina("return " + expresion + ";");
    }

    // Llama un comando por el puente y da {"ok": valor} o {"error": texto}.
    json llamar(const std::string& comando, const std::string& argumentos = "undefined") {
        // The name is dumped as JSON to become a JavaScript literal, with quotes and nulls
        // escaped. The arguments are pasted in as JavaScript source, so {a: 1} works without
        // quoted keys. If the page gives no answer in time, parsing "sin respuesta" throws and the
        // test fails.
        return json::parse(ejecutar_en_pagina("try { return {ok: await window.puente.llamar(" +
                                              json(comando).dump() + ", " + argumentos +
                                              ")}; } catch (e) { return {error: e}; }"));
    }

    std::string uri() {
        const char* actual = webkit_web_view_get_uri(escritorio->vista);
        return actual ? actual : "";
    }

    // Declared before escritorio, and therefore destroyed after it: the desktop's callback refers
    // to this object through the fixture.
    Despacho despacho;
    std::shared_ptr<Escritorio> escritorio;
};

TEST_F(Ventana, opens_one_fixed_window_titled_tavo_ki_with_its_icon_and_the_full_content_size) {
    GtkWindow* ventana = GTK_WINDOW(escritorio->ventana);
    EXPECT_STREQ(gtk_window_get_title(ventana), "Tavo KI");
    EXPECT_FALSE(gtk_window_get_resizable(ventana));
    EXPECT_TRUE(gtk_window_get_decorated(ventana));
    EXPECT_NE(gtk_window_get_icon(ventana), nullptr);
    // The size is allocated while the loop runs, after the window is shown, so the width is waited
    // for. The height is set in the same allocation and can be read at once.
    ASSERT_TRUE(esperar(
        [&] { return gtk_widget_get_allocated_width(GTK_WIDGET(escritorio->vista)) == 880; }));
    EXPECT_EQ(gtk_widget_get_allocated_height(GTK_WIDGET(escritorio->vista)), 560);
    int ancho = 0, alto = 0;
    gtk_window_get_size(ventana, &ancho, &alto);
    EXPECT_EQ(ancho, 880);
    EXPECT_EQ(alto, 560);
    EXPECT_EQ(uri(), "tavoki://app/index.html");

    // El escritorio agrupa y nombra la ventana por su WM_CLASS: el producto.
    GdkWindow* gdk = gtk_widget_get_window(escritorio->ventana);
    // The X11 macros below are valid only for a window of that backend.
    ASSERT_TRUE(GDK_IS_X11_WINDOW(gdk));
    XClassHint clase{};
    ASSERT_NE(XGetClassHint(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &clase), 0);
    EXPECT_STREQ(clase.res_name, "TavoKI");
    EXPECT_STREQ(clase.res_class, "TavoKI");
    // XGetClassHint allocates both names and leaves it to the caller to free them.
    XFree(clase.res_name);
    XFree(clase.res_class);
    EXPECT_STREQ(g_get_application_name(), "TavoKI");
}

TEST_F(Ventana, a_command_call_returns_the_native_answer_or_rejects_with_the_error_string) {
    EXPECT_EQ(llamar("eco", R"({a: 1, texto: "ñandú"})"),
              json::parse(R"({"ok": {"a": 1, "texto": "ñandú"}})"));
    // Sin argumentos, el comando recibe un objeto vacío.
    EXPECT_EQ(llamar("eco"), json::parse(R"({"ok": {}})"));
    EXPECT_EQ(llamar("falla"), json::parse(R"({"error": "No se pudo: “ñ” <b>"})"));
    EXPECT_EQ(llamar("desde_otro_hilo"), json::parse(R"({"ok": {"hilo": "otro"}})"));
    EXPECT_EQ(llamar("forzar"), json::parse(R"({"error": "Command forzar not found"})"));
}

TEST_F(Ventana, a_command_name_is_read_whole_even_with_a_nul_inside) {
    // The explicit length keeps all five characters; built from the literal alone, the string
    // would stop at "eco".
    const std::string con_nul("eco\0x", 5);
    // Cut at the null, the name would be the existing command eco and the call would succeed, so
    // this error shows that it arrived whole.
    EXPECT_EQ(llamar(con_nul), json::parse(R"({"error": "Command eco\u0000x not found"})"));
    EXPECT_EQ(despacho.anotados().back(), con_nul);
}

TEST_F(Ventana, events_emitted_from_another_thread_arrive_in_the_order_sent) {
    EXPECT_EQ(llamar("emitir", "{cantidad: 200}"), json::parse(R"({"ok": null})"));
    // The answer to the command does not prove that the page has handled all the events, so their
    // number is waited for separately.
    ASSERT_TRUE(esperar([&] { return evaluar("window.prueba.eventos.length") == "200"; }));
    json eventos = json::parse(evaluar("window.prueba.eventos"));
    // Event n must be at position n, so a lost, repeated or swapped event shows up as a mismatch.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(eventos[i], i);
}

TEST_F(Ventana,
       the_policy_allows_data_images_and_own_scripts_and_refuses_foreign_or_unsigned_scripts) {
    EXPECT_EQ(evaluar("window.prueba.imagen"), R"("cargada 3x2")");
    EXPECT_EQ(evaluar("window.prueba.script_propio"), R"("cargado")");
    EXPECT_EQ(evaluar("window.prueba.script_ajeno"), R"("rechazado")");
    // firmado.js corrió una vez como archivo y otra en línea, admitido por su hash.
    EXPECT_EQ(evaluar("window.firmado"), "2");
    EXPECT_EQ(evaluar("window.sin_firma === undefined"), "true");
    json violaciones = json::parse(evaluar("window.prueba.violaciones"));
    std::set<std::string> bloqueados;
    for (const auto& v : violaciones) bloqueados.insert(v.at("bloqueado").get<std::string>());
    EXPECT_TRUE(bloqueados.contains("http://127.0.0.1:9/ajeno.js")) << violaciones.dump();
    // For a script written in the page itself there is no address to report, and the violation
    // carries the word "inline" instead.
    EXPECT_TRUE(bloqueados.contains("inline")) << violaciones.dump();
}

TEST_F(Ventana, every_response_carries_the_policy_and_unknown_paths_are_404) {
    json cabeceras = json::parse(ejecutar_en_pagina(R"(
        const pagina = await fetch("index.html");
        const falta = await fetch("no-existe.js");
        return {politica: pagina.headers.get("content-security-policy"),
                tipo: pagina.headers.get("content-type"), estado_falta: falta.status};)"));
    // The policy is compared whole, so an added source or a dropped directive fails here even if
    // no page script would notice it.
    EXPECT_EQ(cabeceras.at("politica"),
              "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
              "script-src 'self' '" +
                  std::string(pagina_prueba::hash_firmado_js) + "'");
    EXPECT_EQ(cabeceras.at("tipo"), "text/html; charset=utf-8");
    EXPECT_EQ(cabeceras.at("estado_falta"), 404);
}

TEST_F(Ventana, navigation_leaves_the_own_content_only_for_its_own_pages) {
    // Destinos que cargarían sin red si la regla fallara.
    evaluar("(window.location.href = 'about:blank', 1)");
    // The comma makes the evaluation return 1 instead of the assigned address or, with
    // window.open, a window object. This target has the right scheme but another host, so a rule
    // that looked at the scheme alone would let it through.
    evaluar("(window.location.href = 'tavoki://otro/index.html', 1)");
    evaluar("(window.open('https://example.com/'), 1)");
    // Una navegación propia después de la ajena: cuando termina, la ajena ya se decidió.
    evaluar("(setTimeout(() => { window.location.href = 'otra.html'; }, 300), 1)");
    ASSERT_TRUE(esperar([&] { return uri() == "tavoki://app/otra.html"; })) << uri();
    EXPECT_EQ(evaluar("document.title"), R"("Otra")");
}

TEST_F(Ventana, a_page_that_is_not_the_launchers_own_cannot_call_commands) {
    // Aunque una página ajena llegara a la vista saltando la regla de navegación, el canal
    // de comandos la rechaza.
    guint senal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    // Finds the handler by its signal and by its data pointer, the desktop itself. Exactly one
    // must match: with none blocked, the navigation rule would still be active and the page below
    // might not load.
    guint bloqueados = g_signal_handlers_block_matched(
        escritorio->vista, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), senal, 0,
        nullptr, nullptr, escritorio.get());
    ASSERT_EQ(bloqueados, 1u);
    // The second address becomes the page's URI without any network request, which gives the view
    // a foreign page from local text.
    webkit_web_view_load_html(escritorio->vista, "<html><body>ajena</body></html>",
                              "https://ajeno.example/");
    ASSERT_TRUE(esperar([&] { return uri() == "https://ajeno.example/"; })) << uri();
    // The URI can change before the body exists, so the text is waited for too.
    ASSERT_TRUE(esperar(
        [&] { return evaluar("document.body && document.body.textContent") == R"("ajena")"; }));
    auto antes = despacho.anotados().size();
    EXPECT_EQ(llamar("eco", "{}"),
              json::parse(R"({"error": "Command eco is not allowed on this page"})"));
    // The refusal must come before the dispatcher: the command leaves no trace in its record.
    EXPECT_EQ(despacho.anotados().size(), antes);
}

TEST_F(Ventana, an_exit_request_from_any_thread_ends_the_loop_with_its_code) {
    auto aplicacion = aplicacion_de(*escritorio);
    // The main thread is blocked in join and iterates nothing, so salir has to return without
    // waiting for the loop; otherwise this would hang.
    std::thread([aplicacion] { EXPECT_TRUE(aplicacion->salir(7)); }).join();
    // La salida se atiende en el bucle principal; la espera tiene plazo para no colgarse.
    ASSERT_TRUE(esperar([&] { return !escritorio->aplicacion->aceptando(); }));
    EXPECT_EQ(escritorio->aplicacion->codigo_salida(), 7);
    // Once the application has stopped accepting, a later request is turned down.
    EXPECT_FALSE(aplicacion->salir(0));
}

TEST_F(Ventana, closing_the_view_closes_the_window_and_ends_with_zero) {
    // Emitting a signal runs its handlers before returning, so the effects are checked directly,
    // with no wait.
    g_signal_emit_by_name(escritorio->vista, "close");
    EXPECT_EQ(escritorio->ventana, nullptr);
    EXPECT_FALSE(escritorio->aplicacion->aceptando());
    EXPECT_EQ(escritorio->aplicacion->codigo_salida(), 0);
}

}  // namespace
}  // namespace tavoki
