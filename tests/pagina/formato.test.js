// Tamaños y cuentas tal como los escribe el controlador real de la página.
"use strict";

const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { abrirEntorno } = require("./apoyo/navegador");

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

describe("pesos", () => {
  const casos = [
    [0, "0 B"],
    [512, "512 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1535, "1 KB"],
    [1536, "2 KB"], // la mitad sube
    [2560, "3 KB"], // también cuando el entero de abajo es par
    [1048575, "1024 KB"], // justo bajo el umbral
    [1048576, "1.0 MB"],
    [1101005, "1.1 MB"], // 1.05000019… MB
    [1101004, "1.0 MB"], // 1.04999924… MB
    [15309209, "14.6 MB"],
    [1073741823, "1024.0 MB"],
    [1073741824, "1.00 GB"],
    [1079110533, "1.00 GB"], // 1.00499999… GB
    [1079110534, "1.01 GB"], // 1.00500000… GB
    [2297807503, "2.14 GB"],
    [5 * 1073741824 * 1024, "5120.00 GB"],
  ];
  for (const [bytes, texto] of casos) {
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
