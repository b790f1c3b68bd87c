// El transporte de WebView2 del puente real (src/plataforma/puente.js) en Chromium: un
// chrome.webview de prueba, inyectado antes del puente, hace de shell de Windows.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { chromium } = require("playwright-core");

const PUENTE = fs.readFileSync(path.join(__dirname, "../../src/plataforma/puente.js"), "utf8");
const ORIGEN = "https://tavoki.app/";

// Lo que hace el shell de Windows, visto desde la página: postMessage guarda cada mensaje (como
// JSON, lo único que cruza) y el nativo responde con eventos "message" cuyo data es el JSON
// leído, como PostWebMessageAsJson.
const WEBVIEW_FALSO = `(() => {
  const oyentes = [];
  const enviados = [];
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    addEventListener(tipo, manejador) { if (tipo === "message") oyentes.push(manejador); },
    removeEventListener() {},
    postMessage(mensaje) { enviados.push(JSON.parse(JSON.stringify(mensaje))); },
  };
  window.__shell = {
    enviados: () => enviados,
    responder(json) {
      const data = JSON.parse(json);
      for (const manejador of oyentes) manejador({ data });
    },
  };
})();`;

// Con los dos transportes a la vista, el de WebKitGTK manda: el shell de Linux sigue igual.
const WEBKIT_FALSO = `(() => {
  window.__webkit = [];
  window.webkit = { messageHandlers: { tavoki: { postMessage(m) {
    window.__webkit.push(m);
    return Promise.resolve({ ok: "webkit" });
  } } } };
})();`;

let contexto;
let perfil;

before(async () => {
  perfil = fs.mkdtempSync(path.join(os.tmpdir(), "tavoki-puente-"));
  contexto = await chromium.launchPersistentContext(perfil, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  // El origen virtual del shell, servido aquí mismo: nada sale a la red.
  await contexto.route(ORIGEN + "**", (ruta) =>
    ruta.fulfill({ contentType: "text/html", body: "<!doctype html><title>t</title>" }));
});

after(async () => {
  await contexto.close();
  fs.rmSync(perfil, { recursive: true, force: true });
});

async function abrir(guiones) {
  const pagina = await contexto.newPage();
  for (const guion of guiones) await pagina.addInitScript({ content: guion });
  await pagina.goto(ORIGEN + "index.html");
  return pagina;
}

// Lanza llamadas sin esperarlas; cada resultado queda en window.__resultados[i].
function llamar(pagina, llamadas) {
  return pagina.evaluate((lista) => {
    window.__resultados = window.__resultados || [];
    for (const [comando, argumentos] of lista) {
      const i = window.__resultados.push({ situacion: "pendiente" }) - 1;
      const promesa = argumentos === null ? puente.llamar(comando) : puente.llamar(comando, argumentos);
      promesa.then(
        (valor) => { window.__resultados[i] = { situacion: "resuelta", valor }; },
        (error) => {
          window.__resultados[i] = { situacion: "rechazada", error, es_texto: typeof error === "string" };
        });
    }
  }, llamadas);
}

async function resultados(pagina) {
  await pagina.evaluate(() => new Promise((listo) => setTimeout(listo, 0)));
  return pagina.evaluate(() => window.__resultados);
}

test("calls_are_posted_with_an_id_and_settled_by_the_reply_with_that_id", async () => {
  const pagina = await abrir([WEBVIEW_FALSO, PUENTE]);
  await llamar(pagina, [["comprobar", { forzar: true }], ["carpeta_cliente", null], ["jugar", {}]]);
  const enviados = await pagina.evaluate(() => window.__shell.enviados());
  assert.equal(enviados.length, 3);
  assert.deepEqual(enviados.map((m) => [m.comando, m.argumentos]),
    [["comprobar", { forzar: true }], ["carpeta_cliente", {}], ["jugar", {}]]);
  const ids = enviados.map((m) => m.id);
  assert.equal(new Set(ids).size, 3, "each call has its own id");

  await pagina.evaluate(([a, b]) => {
    window.__shell.responder(JSON.stringify({ id: a, ok: { cambios: 2 } }));
    window.__shell.responder(JSON.stringify({ id: b, error: "Command carpeta_cliente failed" }));
  }, ids);
  assert.deepEqual(await resultados(pagina), [
    { situacion: "resuelta", valor: { cambios: 2 } },
    { situacion: "rechazada", error: "Command carpeta_cliente failed", es_texto: true },
    { situacion: "pendiente" },
  ]);
  await pagina.close();
});

test("replies_out_of_order_are_matched_to_their_calls", async () => {
  const pagina = await abrir([WEBVIEW_FALSO, PUENTE]);
  await llamar(pagina, [["uno", {}], ["dos", {}], ["tres", {}], ["cuatro", {}]]);
  const ids = (await pagina.evaluate(() => window.__shell.enviados())).map((m) => m.id);
  // Al revés, con un id que nadie espera y una segunda respuesta a una llamada ya resuelta.
  await pagina.evaluate((ids) => {
    const responder = (sobre) => window.__shell.responder(JSON.stringify(sobre));
    responder({ id: ids[3], ok: 4 });
    responder({ id: 9999, ok: "ajena" });
    responder({ id: ids[1], error: "dos falló" });
    responder({ id: ids[2], ok: null });
    responder({ id: ids[3], ok: "otra vez" });
    responder({ id: ids[0], ok: [1, "uno"] });
    responder("no es un sobre");
  }, ids);
  assert.deepEqual(await resultados(pagina), [
    { situacion: "resuelta", valor: [1, "uno"] },
    { situacion: "rechazada", error: "dos falló", es_texto: true },
    { situacion: "resuelta", valor: null },
    { situacion: "resuelta", valor: 4 },
  ]);
  await pagina.close();
});

test("native_events_reach_every_listener_in_order_through_puente_recibir", async () => {
  const pagina = await abrir([WEBVIEW_FALSO, PUENTE]);
  const recibidos = await pagina.evaluate(() => {
    const vistos = [];
    puente.escuchar("progreso", (carga) => vistos.push(["a", carga]));
    const cancelar = puente.escuchar("progreso", (carga) => vistos.push(["b", carga]));
    puente.escuchar("otro", () => vistos.push(["otro"]));
    // Lo que el shell GTK ejecuta con un guion, un evento tras otro.
    window.__puente_recibir("progreso", { hecho: 1 });
    cancelar();
    window.__puente_recibir("progreso", { hecho: 2 });
    return vistos;
  });
  assert.deepEqual(recibidos, [["a", { hecho: 1 }], ["b", { hecho: 1 }], ["a", { hecho: 2 }]]);
  await pagina.close();
});

test("events_on_the_channel_reach_listeners_in_order_and_before_the_answer_that_follows", async () => {
  const pagina = await abrir([WEBVIEW_FALSO, PUENTE]);
  await pagina.evaluate(() => {
    window.__vistos = [];
    puente.escuchar("progreso", () => { throw new Error("a listener that fails"); });
    puente.escuchar("progreso", (carga) => window.__vistos.push(["progreso", carga]));
    puente.escuchar("otro", (carga) => window.__vistos.push(["otro", carga]));
    puente.llamar("actualizar", {}).then((valor) => window.__vistos.push(["resultado", valor]));
  });
  const [{ id }] = await pagina.evaluate(() => window.__shell.enviados());
  // Un mensaje por tarea, como PostWebMessageAsJson: eventos, la respuesta y un evento tardío.
  // Un evento con id sigue siendo un evento: no resuelve la llamada.
  for (const sobre of [
    { evento: "progreso", carga: { hecho: 1 } },
    { evento: "otro", carga: null },
    { evento: "progreso", carga: { hecho: 2 }, id },
    { evento: "sin_oyentes", carga: 1 },
    { id, ok: { cambios: 2 } },
    { evento: "progreso", carga: { hecho: 3 } },
  ]) {
    await pagina.evaluate((json) => window.__shell.responder(json), JSON.stringify(sobre));
  }
  await resultados(pagina);
  assert.deepEqual(await pagina.evaluate(() => window.__vistos), [
    ["progreso", { hecho: 1 }],
    ["otro", null],
    ["progreso", { hecho: 2 }],
    ["resultado", { cambios: 2 }],
    ["progreso", { hecho: 3 }],
  ]);
  await pagina.close();
});

test("the_bridge_installs_only_in_the_top_document", async () => {
  const pagina = await abrir([WEBVIEW_FALSO, PUENTE]);
  await pagina.evaluate(() => new Promise((listo) => {
    const marco = document.createElement("iframe");
    marco.onload = listo;
    marco.src = "marco.html";
    document.body.appendChild(marco);
  }));
  const marco = pagina.frames().find((f) => f !== pagina.mainFrame());
  assert.ok(marco, "the frame loaded");
  // El chrome.webview de prueba también está en el marco: sólo falta el puente.
  assert.deepEqual(await marco.evaluate(() => [
    typeof window.chrome.webview, typeof window.puente, typeof window.__puente_recibir]),
  ["object", "undefined", "undefined"]);
  assert.equal(await pagina.evaluate(() => typeof window.puente), "object");
  await pagina.close();
});

test("the_webkit_channel_wins_when_both_are_present_and_none_means_not_available", async () => {
  const ambos = await abrir([WEBVIEW_FALSO, WEBKIT_FALSO, PUENTE]);
  await llamar(ambos, [["comprobar", {}]]);
  assert.deepEqual(await resultados(ambos), [{ situacion: "resuelta", valor: "webkit" }]);
  assert.deepEqual(await ambos.evaluate(() => window.__shell.enviados()), []);
  await ambos.close();

  const ninguno = await abrir([PUENTE]);
  await llamar(ninguno, [["comprobar", {}]]);
  assert.deepEqual(await resultados(ninguno), [
    { situacion: "rechazada", error: "The launcher bridge is not available", es_texto: true },
  ]);
  await ninguno.close();
});
