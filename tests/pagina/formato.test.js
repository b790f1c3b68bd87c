// Tamaños y cuentas tal como los escribe el controlador real de la página.
"use strict";

const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { abrirEntorno } = require("./apoyo/navegador");
const TAMANOS = require("../apoyo/tamanos_legibles.json");

let entorno;
let p;

before(async () => {
  entorno = await abrirEntorno();
  p = await entorno.pagina();
});
after(async () => {
  await p.cerrar();
  await entorno.cerrar();
});

// La misma tabla prueba el tamaño legible de tavoki-patch: los dos escriben igual.
describe("pesos", () => {
  for (const { bytes, texto } of TAMANOS) {
    it(`writes ${bytes} bytes as ${texto}`, async () => {
      assert.equal(await p.page.evaluate((n) => pesos(n), bytes), texto);
    });
  }
});

describe("plural", () => {
  const casos = [
    [1, "file", "1 file"],
    [3, "file", "3 files"],
    [0, "file", "0 files"],
    [1, "new file", "1 new file"],
    [2, "update", "2 updates"],
  ];
  for (const [n, palabra, texto] of casos) {
    it(`writes ${n} ${palabra} as ${texto}`, async () => {
      assert.equal(await p.page.evaluate(([n, w]) => plural(n, w), [n, palabra]), texto);
    });
  }
});
