// Cada estado que ve el jugador, recorrido por el controlador real con un puente falso.
"use strict";

const { describe, it, before, after, beforeEach, afterEach } = require("node:test");
const assert = require("node:assert/strict");
const { abrirEntorno } = require("./apoyo/navegador");
const { PLAN_AL_DIA, PLAN_PENDIENTE, plan, fallidos } = require("./apoyo/planes");

const CARPETA = "C:\\Games\\TavoKI";

// Lo que cada estado deja a la vista; las pruebas parten de aquí y cambian sólo lo que difiere.
const CARGANDO = {
  punto: "punto",
  titulo: "Connecting…",
  detalle: "Checking for updates.",
  publicado: "",
  barra: null,
  archivo: "",
  avisos: null,
  principal: { texto: "Checking…", activo: false, accion: null },
  reparar: false,
  votar: true,
};
const FECHA = "Patch of 05 Mar 2024, 14:07";
const AL_DIA = {
  ...CARGANDO,
  punto: "punto listo",
  titulo: "Your client is up to date",
  detalle: "5321 files verified · 2.14 GB",
  publicado: FECHA,
  principal: { texto: "Play", activo: true, accion: "jugar" },
  reparar: true,
};
const DISPONIBLE = {
  ...AL_DIA,
  punto: "punto trabajando",
  titulo: "3 files to download",
  detalle: "1 new file · 2 updates — 14.6 MB",
  principal: { texto: "Update", activo: true, accion: "actualizar" },
};
const DESCARGANDO = {
  ...DISPONIBLE,
  titulo: "Downloading…",
  detalle: "0 of 3 files",
  barra: "0%",
  principal: { texto: "Downloading…", activo: false, accion: "actualizar" },
  reparar: false,
};

let entorno;
let p;

before(async () => {
  entorno = await abrirEntorno();
});
after(async () => {
  await entorno.cerrar();
});
beforeEach(async () => {
  p = await entorno.pagina();
});
afterEach(async () => {
  // Ninguna prueba deja errores, violaciones de la política ni usos ajenos del puente.
  assert.deepEqual(await p.incidencias(), { errores: [], violaciones: [], ajenos: [] });
  await p.cerrar();
});

async function hastaDescarga() {
  await p.hastaPlan(PLAN_PENDIENTE, CARPETA);
  await p.pulsar("principal");
  await p.esperarLlamada("actualizar");
}

describe("arranque y comprobación", () => {
  it("shows the loading state and asks only for the client folder until it answers", async () => {
    assert.deepEqual(await p.vista(), CARGANDO);
    assert.deepEqual(await p.llamadas(), [
      { comando: "carpeta_cliente", argumentos: {}, situacion: "pendiente" },
    ]);
    assert.equal(await p.page.evaluate(() => window.__prueba.oyentes("progreso")), 1);
  });

  it("starts a normal check with the folder as received, showing the checking state", async () => {
    await p.responder("carpeta_cliente", CARPETA);
    const llamadas = await p.llamadas();
    assert.deepEqual(llamadas[1], {
      comando: "comprobar",
      argumentos: { dir: CARPETA, forzar: false },
      situacion: "pendiente",
    });
    assert.deepEqual(await p.vista(), {
      ...CARGANDO,
      punto: "punto trabajando",
      titulo: "Checking for updates…",
      detalle: "Contacting the patch server.",
    });
  });

  it("ends up to date without the player pressing anything, hiding the extra files", async () => {
    await p.hastaPlan(PLAN_AL_DIA, CARPETA);
    assert.deepEqual(await p.vista(), AL_DIA);
  });

  it("offers the update with the counts and the size of the pending files", async () => {
    const casos = [
      [plan(1, 0, 1048576), "1 file to download", "1 new file — 1.0 MB"],
      [plan(0, 2, 2048), "2 files to download", "2 updates — 2 KB"],
      [PLAN_PENDIENTE, "3 files to download", "1 new file · 2 updates — 14.6 MB"],
    ];
    for (const [plan, titulo, detalle] of casos) {
      await p.cerrar();
      p = await entorno.pagina();
      await p.hastaPlan(plan, CARPETA);
      assert.deepEqual(await p.vista(), { ...DISPONIBLE, titulo, detalle });
    }
  });

  it("writes an unreadable publication stamp as Invalid Date", async () => {
    await p.hastaPlan({ ...PLAN_AL_DIA, publicado: "yesterday-ish" }, CARPETA);
    assert.equal((await p.vista()).publicado, "Patch of Invalid Date");
  });

  it("runs a forced check from Verify files, keeping the main action and the date", async () => {
    await p.hastaPlan(PLAN_AL_DIA, CARPETA);
    await p.pulsar("reparar");
    const llamadas = await p.llamadas();
    assert.deepEqual(llamadas.at(-1).argumentos, { dir: CARPETA, forzar: true });
    assert.deepEqual(await p.vista(), {
      ...AL_DIA,
      punto: "punto trabajando",
      titulo: "Verifying files…",
      detalle: "Reading every file to confirm it is intact. This takes a moment.",
      principal: { texto: "Checking…", activo: false, accion: "jugar" },
      reparar: false,
    });
  });

  it("shows a failed check in red and retries it as a normal check", async () => {
    await p.hastaPlan(PLAN_AL_DIA, CARPETA);
    await p.pulsar("reparar");
    await p.rechazar("comprobar", "Could not reach the patch server: timed out");
    assert.deepEqual(await p.vista(), {
      ...AL_DIA,
      punto: "punto malo",
      titulo: "Could not check for updates",
      detalle: "Could not reach the patch server: timed out",
      principal: { texto: "Try again", activo: true, accion: "comprobar" },
      reparar: false,
    });
    await p.pulsar("principal");
    const llamadas = await p.llamadas();
    assert.equal(llamadas.length, 4);
    assert.deepEqual(llamadas[3], {
      comando: "comprobar",
      argumentos: { dir: CARPETA, forzar: false },
      situacion: "pendiente",
    });
    assert.equal((await p.vista()).titulo, "Checking for updates…");
  });
});

describe("actualización", () => {
  it("sends the plan exactly as received and shows the download from zero", async () => {
    await hastaDescarga();
    const llamadas = await p.llamadas();
    assert.deepEqual(llamadas.at(-1).argumentos, { dir: CARPETA, plan: PLAN_PENDIENTE });
    assert.deepEqual(await p.vista(), DESCARGANDO);
  });

  it("paints every progress event as bar width, counts and file line", async () => {
    await hastaDescarga();
    await p.emitir("progreso", {
      hechos: 1,
      total: 3,
      bytes_hechos: 5242880,
      bytes_total: 15309209,
      archivo: "data/textures/pack.dat",
      error: null,
    });
    assert.deepEqual(await p.vista(), {
      ...DESCARGANDO,
      detalle: "1 of 3 files · 5.0 MB of 14.6 MB",
      barra: "34.2%",
      archivo: "data/textures/pack.dat",
    });
    await p.emitir("progreso", {
      hechos: 0,
      total: 0,
      bytes_hechos: 0,
      bytes_total: 0,
      archivo: "a.txt",
      error: "x",
    });
    const vista = await p.vista();
    assert.equal(vista.barra, "0%"); // el navegador normaliza "0.0%"
    assert.equal(vista.detalle, "0 of 0 files · 0 B of 0 B");
  });

  it("ends a complete update ready to play, with the bar and file line gone", async () => {
    await hastaDescarga();
    await p.emitir("progreso", {
      hechos: 3,
      total: 3,
      bytes_hechos: 15309209,
      bytes_total: 15309209,
      archivo: "System/engine.dll",
      error: null,
    });
    await p.responder("actualizar", { ok: true, mensaje: "3 file(s) updated", fallidos: [] });
    assert.deepEqual(await p.vista(), {
      ...AL_DIA,
      titulo: "Update complete",
      detalle: "3 file(s) updated",
    });
  });

  it("lists at most twelve failed files by name and resends the same plan on Try again", async () => {
    await hastaDescarga();
    await p.emitir("progreso", {
      hechos: 2,
      total: 15,
      bytes_hechos: 1,
      bytes_total: 2,
      archivo: "data/maps/zona2.map",
      error: "the server replied 404 Not Found",
    });
    await p.responder("actualizar", {
      ok: false,
      mensaje: "15 of 15 could not be updated",
      fallidos: fallidos(15),
    });
    const avisos = [];
    for (let i = 1; i <= 12; i++) avisos.push(`zona${i}.map — the server replied 404 Not Found`);
    avisos.push("… and 3 more");
    assert.deepEqual(await p.vista(), {
      ...DESCARGANDO,
      punto: "punto malo",
      titulo: "The update did not finish",
      detalle: "15 of 15 could not be updated",
      barra: "50%",
      avisos,
      principal: { texto: "Try again", activo: true, accion: "actualizar" },
      reparar: true,
    });
    const negritas = await p.page.$$eval("#avisos li", (items) =>
      items.map((li) => li.querySelector("b")?.textContent ?? null),
    );
    assert.deepEqual(negritas, [...Array.from({ length: 12 }, (_, i) => `zona${i + 1}.map`), null]);

    await p.pulsar("principal");
    const llamadas = await p.llamadas();
    const envios = llamadas.filter((l) => l.comando === "actualizar");
    assert.equal(envios.length, 2);
    assert.deepEqual(envios[1].argumentos, { dir: CARPETA, plan: PLAN_PENDIENTE });
    assert.deepEqual(await p.vista(), { ...DESCARGANDO, barra: "0%" });
  });

  it("keeps only the file name of a path without folders and of exactly twelve failures", async () => {
    await hastaDescarga();
    const lista = [["readme.txt", "the file is in use"], ...fallidos(11)];
    await p.responder("actualizar", { ok: false, mensaje: "12 of 12 could not be updated", fallidos: lista });
    const avisos = (await p.vista()).avisos;
    assert.equal(avisos.length, 12);
    assert.equal(avisos[0], "readme.txt — the file is in use");
  });
});

describe("juego", () => {
  it("disables both buttons while starting and ends in the playing state", async () => {
    await p.hastaPlan(PLAN_AL_DIA, CARPETA);
    await p.pulsar("principal");
    await p.esperarLlamada("jugar");
    assert.deepEqual((await p.llamadas()).at(-1).argumentos, { dir: CARPETA });
    assert.deepEqual(await p.vista(), {
      ...AL_DIA,
      principal: { texto: "Starting…", activo: false, accion: "jugar" },
      reparar: false,
    });
    await p.responder("jugar", null);
    assert.deepEqual(await p.vista(), {
      ...AL_DIA,
      titulo: "Starting the game…",
      detalle: "Have fun.",
      principal: { texto: "Playing", activo: false, accion: "jugar" },
      reparar: false,
    });
  });

  it("shows a failed start in red and lets the player try to play again", async () => {
    await p.hastaPlan(PLAN_AL_DIA, CARPETA);
    await p.pulsar("principal");
    await p.rechazar("jugar", "Administrator permission was denied. The game needs it to start.");
    assert.deepEqual(await p.vista(), {
      ...AL_DIA,
      punto: "punto malo",
      titulo: "Could not start the game",
      detalle: "Administrator permission was denied. The game needs it to start.",
      principal: { texto: "Try again", activo: true, accion: "jugar" },
    });
    await p.pulsar("principal");
    const jugadas = (await p.llamadas()).filter((l) => l.comando === "jugar");
    assert.equal(jugadas.length, 2);
  });
});

describe("voto", () => {
  it("calls votar and leaves the page untouched when the browser opens", async () => {
    await p.hastaPlan(PLAN_AL_DIA, CARPETA);
    await p.pulsar("votar");
    await p.responder("votar", null);
    assert.deepEqual((await p.llamadas()).at(-1), {
      comando: "votar",
      argumentos: {},
      situacion: "resuelta",
    });
    assert.deepEqual(await p.vista(), AL_DIA);
  });

  it("overlays only the status line when the browser cannot be opened", async () => {
    await p.hastaPlan(PLAN_PENDIENTE, CARPETA);
    await p.pulsar("votar");
    await p.rechazar("votar", "Could not open the browser: no handler");
    assert.deepEqual(await p.vista(), {
      ...DISPONIBLE,
      punto: "punto malo",
      titulo: "Could not open the browser",
      detalle: "Could not open the browser: no handler",
    });
  });

  it("lets the download repaint over a failed vote and the result set the final status", async () => {
    await hastaDescarga();
    await p.pulsar("votar");
    await p.rechazar("votar", "Could not open the browser: no handler");
    assert.deepEqual(await p.vista(), {
      ...DESCARGANDO,
      punto: "punto malo",
      titulo: "Could not open the browser",
      detalle: "Could not open the browser: no handler",
    });
    await p.emitir("progreso", {
      hechos: 1,
      total: 3,
      bytes_hechos: 1048576,
      bytes_total: 15309209,
      archivo: "SystemEN/strings.ini",
      error: null,
    });
    const vista = await p.vista();
    assert.equal(vista.detalle, "1 of 3 files · 1.0 MB of 14.6 MB");
    assert.equal(vista.archivo, "SystemEN/strings.ini");
    assert.equal(vista.titulo, "Could not open the browser");
    await p.responder("actualizar", { ok: true, mensaje: "3 file(s) updated", fallidos: [] });
    assert.deepEqual(await p.vista(), { ...AL_DIA, titulo: "Update complete", detalle: "3 file(s) updated" });
  });
});

describe("ocupado", () => {
  // Los botones están desactivados mientras algo corre; se llama al controlador directamente
  // para comprobar que la guarda no depende sólo de ellos.
  async function intentarTodo() {
    const antes = { vista: await p.vista(), llamadas: await p.llamadas() };
    await p.page.evaluate(() => {
      comprobar(false);
      comprobar(true);
      actualizar();
    });
    await p.asentar();
    assert.deepEqual({ vista: await p.vista(), llamadas: await p.llamadas() }, antes);
  }

  it("ignores a second check or an update while a check runs", async () => {
    await p.hastaPlan(PLAN_PENDIENTE, CARPETA);
    await p.pulsar("reparar");
    await p.esperarLlamada("comprobar");
    await intentarTodo();
  });

  it("ignores a check or a second update while an update runs", async () => {
    await hastaDescarga();
    await intentarTodo();
  });

  it("frees the page again once the running operation has answered", async () => {
    await hastaDescarga();
    await p.responder("actualizar", { ok: true, mensaje: "3 file(s) updated", fallidos: [] });
    await p.pulsar("reparar");
    await p.esperarLlamada("comprobar");
  });

  it("makes no update call before any plan has arrived", async () => {
    await p.responder("carpeta_cliente", CARPETA);
    await p.rechazar("comprobar", "The patch server could not be reached.");
    const antes = await p.llamadas();
    await p.page.evaluate(() => actualizar());
    await p.asentar();
    assert.deepEqual(await p.llamadas(), antes);
  });
});

describe("llamadas rechazadas sin respuesta prevista", () => {
  it("turns a failed client folder call into a check failure that asks for the folder again", async () => {
    await p.rechazar("carpeta_cliente", "no folder");
    assert.deepEqual(await p.vista(), {
      ...CARGANDO,
      punto: "punto malo",
      titulo: "Could not check for updates",
      detalle: "no folder",
      principal: { texto: "Try again", activo: true, accion: "comprobar" },
    });
    await p.pulsar("principal");
    assert.equal((await p.vista()).titulo, "Checking for updates…");
    await p.responder("carpeta_cliente", CARPETA);
    await p.responder("comprobar", PLAN_AL_DIA);
    const llamadas = await p.llamadas();
    assert.deepEqual(
      llamadas.map((l) => l.comando),
      ["carpeta_cliente", "carpeta_cliente", "comprobar"],
    );
    assert.deepEqual(llamadas[2].argumentos, { dir: CARPETA, forzar: false });
    assert.deepEqual(await p.vista(), AL_DIA);
  });

  it("turns a rejected update call into a failed update that can be retried", async () => {
    await hastaDescarga();
    await p.emitir("progreso", {
      hechos: 1,
      total: 3,
      bytes_hechos: 1048576,
      bytes_total: 4194304,
      archivo: "SystemEN/strings.ini",
      error: null,
    });
    await p.rechazar("actualizar", "invalid args `plan` for command `actualizar`: missing field `sobrantes`");
    assert.deepEqual(await p.vista(), {
      ...DESCARGANDO,
      punto: "punto malo",
      titulo: "The update did not finish",
      detalle: "invalid args `plan` for command `actualizar`: missing field `sobrantes`",
      barra: "25%",
      principal: { texto: "Try again", activo: true, accion: "actualizar" },
      reparar: true,
    });
    await p.pulsar("principal");
    assert.equal((await p.llamadas()).filter((l) => l.comando === "actualizar").length, 2);
  });
});
