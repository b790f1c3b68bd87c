// Capturas de 880 × 560 de los estados principales, para mirarlas a ojo. Por omisión van a
// resultados/pantallas; PANTALLAS_DIR las lleva a otra carpeta (npm run pantallas: docs/).
"use strict";

const { it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { abrirEntorno, ANCHO, ALTO } = require("./apoyo/navegador");
const { PLAN_AL_DIA, PLAN_PENDIENTE, fallidos } = require("./apoyo/planes");

const DESTINO = path.resolve(process.env.PANTALLAS_DIR || path.join(__dirname, "resultados", "pantallas"));
const PROGRESO = {
  hechos: 1,
  total: 3,
  bytes_hechos: 10066329,
  bytes_total: 15309209,
  archivo: "data/textures/characters/monsters/quorvale/highlands/boss_variants/ice_golem_diffuse.dds",
  error: null,
};

// Cada escena lleva una página recién abierta hasta el estado que se captura.
const ESCENAS = {
  "1_cargando": async () => {},
  "2_comprobando": async (p) => {
    await p.responder("carpeta_cliente", "C:\\Games\\TavoKI");
  },
  "3_al_dia": async (p) => {
    await p.hastaPlan(PLAN_AL_DIA);
  },
  "4_comprobacion_fallida": async (p) => {
    await p.responder("carpeta_cliente", "C:\\Games\\TavoKI");
    await p.rechazar("comprobar", "Could not reach the patch server: connection timed out");
  },
  "5_actualizacion_disponible": async (p) => {
    await p.hastaPlan(PLAN_PENDIENTE);
  },
  "6_descargando": async (p) => {
    await p.hastaPlan(PLAN_PENDIENTE);
    await p.pulsar("principal");
    await p.emitir("progreso", PROGRESO);
  },
  "7_actualizacion_fallida": async (p) => {
    await p.hastaPlan(PLAN_PENDIENTE);
    await p.pulsar("principal");
    await p.emitir("progreso", PROGRESO);
    await p.responder("actualizar", {
      ok: false,
      mensaje: "15 of 15 could not be updated",
      fallidos: fallidos(15),
    });
  },
  "8_jugando": async (p) => {
    await p.hastaPlan(PLAN_AL_DIA);
    await p.pulsar("principal");
    await p.responder("jugar", null);
  },
};

let entorno;

before(async () => {
  entorno = await abrirEntorno();
  fs.mkdirSync(DESTINO, { recursive: true });
});
after(async () => {
  await entorno.cerrar();
});

for (const [nombre, escena] of Object.entries(ESCENAS)) {
  it(`captures the ${nombre.slice(2).replaceAll("_", " ")} state at 880 × 560`, async () => {
    const p = await entorno.pagina();
    try {
      await escena(p);
      await p.page.mouse.move(ANCHO - 1, 1); // sin efectos de hover en la captura
      await p.page.waitForFunction(() => document.querySelector(".logo").complete);
      const archivo = path.join(DESTINO, nombre + ".png");
      const imagen = await p.page.screenshot({ path: archivo, animations: "disabled", caret: "hide" });
      // Cabecera PNG: ancho y alto en los bytes 16 a 23.
      assert.deepEqual([imagen.readUInt32BE(16), imagen.readUInt32BE(20)], [ANCHO, ALTO]);
    } finally {
      await p.cerrar();
    }
  });
}
