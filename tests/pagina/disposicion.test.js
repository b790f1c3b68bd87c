// Marcado, estilos y disposición de la página en la ventana fija de 880 × 560.
"use strict";

const { describe, it, before, after, afterEach } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { abrirEntorno, ANCHO, ALTO } = require("./apoyo/navegador");
const { RAIZ } = require("./apoyo/servidor");
const { PLAN_AL_DIA, PLAN_PENDIENTE, fallidos } = require("./apoyo/planes");

// Chromium dispone texto y cajas en unidades de 1/64 px: una medida que sale de una cuenta
// con decimales (11.5 px × 1.3) puede quedar una unidad por debajo según redondee la fuente.
// Las longitudes en píxeles enteros caen en esa rejilla y se comparan exactas.
const UNIDAD = 1 / 64;
// Las cajas se pintan ajustadas al píxel entero: lo que asoma menos de medio píxel no se ve.
const ASOMO_INVISIBLE = 0.5;
// A menos de un píxel de su borde, el texto se ve alineado con él.
const ALINEADO_A_LA_VISTA = 1;

const RUTA_LARGA =
  "data/textures/characters/monsters/quorvale/highlands/boss_variants/seasonal/winter/ice_golem_final_form_diffuse.dds";

let entorno;
let p;

before(async () => {
  entorno = await abrirEntorno();
});
after(async () => {
  await entorno.cerrar();
});
afterEach(async () => {
  if (p) await p.cerrar();
  p = null;
});

async function descargaFallida(n, ruta) {
  p = await entorno.pagina();
  await p.hastaPlan(PLAN_PENDIENTE);
  await p.pulsar("principal");
  await p.emitir("progreso", {
    hechos: 1,
    total: 3,
    bytes_hechos: 7654604,
    bytes_total: 15309209,
    archivo: ruta,
    error: null,
  });
  if (n !== null) {
    await p.responder("actualizar", {
      ok: false,
      mensaje: `${n} of ${n} could not be updated`,
      fallidos: fallidos(n),
    });
  }
}

// Nada se sale de la ventana ni la hace desplazarse.
async function comprobarQueCabe() {
  const medida = await p.page.evaluate((holgura) => {
    const fuera = [];
    // Cada elemento queda dentro de su columna, y las columnas dentro de la ventana.
    const ventana = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    const limites = (el) =>
      el.closest(".columna, .arte")?.getBoundingClientRect() ?? ventana;
    for (const el of document.body.querySelectorAll("*")) {
      const caja = el.getBoundingClientRect();
      if (caja.width === 0 && caja.height === 0) continue;
      const marco = limites(el.parentElement);
      if (
        caja.left < marco.left - holgura ||
        caja.top < marco.top - holgura ||
        caja.right > marco.right + holgura ||
        caja.bottom > marco.bottom + holgura
      ) {
        fuera.push(`${el.tagName}.${el.className} ${JSON.stringify(caja)}`);
      }
    }
    const raiz = document.documentElement;
    return {
      documento: [raiz.scrollWidth, raiz.scrollHeight],
      cuerpo: [document.body.scrollWidth, document.body.scrollHeight],
      vista: [innerWidth, innerHeight],
      fuera,
    };
  }, ASOMO_INVISIBLE);
  assert.deepEqual(medida, {
    documento: [ANCHO, ALTO],
    cuerpo: [ANCHO, ALTO],
    vista: [ANCHO, ALTO],
    fuera: [],
  });
}

describe("marcado", () => {
  it("holds the head, the element tree and the start-up texts in order", async () => {
    p = await entorno.pagina();
    const arbol = await p.page.evaluate(() => {
      const marcar = (el) =>
        [el.tagName.toLowerCase(), el.id && "#" + el.id, el.className && "." + el.className]
          .filter(Boolean)
          .join("");
      const recorrer = (el, nivel) =>
        [...el.children].flatMap((hijo) => [
          "  ".repeat(nivel) + marcar(hijo),
          ...recorrer(hijo, nivel + 1),
        ]);
      const cabeza = document.head;
      return {
        idioma: document.documentElement.lang,
        juego: document.characterSet,
        ventana: cabeza.querySelector('meta[name="viewport"]').content,
        titulo: document.title,
        hojas: [...cabeza.querySelectorAll('link[rel="stylesheet"]')].map((l) => l.getAttribute("href")),
        cuerpo: recorrer(document.body, 0),
        ultimo: document.body.lastElementChild.outerHTML,
      };
    });
    assert.deepEqual(arbol, {
      idioma: "en",
      juego: "UTF-8",
      ventana: "width=device-width, initial-scale=1.0",
      titulo: "Tavo KI",
      hojas: ["styles.css"],
      cuerpo: [
        "main.marco",
        "  div.columna",
        "    header.cabecera",
        "      div.marca",
        "        span.nombre",
        "        span.lema",
        "      div#publicado.publicado",
        "    section.cuerpo",
        "      div#estado.estado",
        "        span#punto.punto",
        "        span#titulo",
        "      p#detalle.detalle",
        "      div#barra.barra",
        "        div#relleno.relleno",
        "      p#archivo.archivo",
        "      ul#avisos.avisos",
        "    footer.pie",
        "      button#votar.voto",
        "        span.estrella",
        "      span.separador",
        "      button#reparar.secundario",
        "      button#principal.principal",
        "  aside.arte",
        "    img.logo",
        "script",
      ],
      ultimo: '<script src="main.js"></script>',
    });
  });

  it("carries the exact start-up texts, characters and attributes", () => {
    const html = fs.readFileSync(path.join(RAIZ, "index.html"), "utf8");
    const piezas = [
      '<span class="nombre">Tavo KI</span>',
      '<span class="lema">Quorvale \u00b7 x5</span>',
      '<span id="titulo">Connecting\u2026</span>',
      '<p id="detalle" class="detalle">Checking for updates.</p>',
      '<div id="barra" class="barra" hidden>',
      '<ul id="avisos" class="avisos" hidden></ul>',
      '<button id="votar" class="voto" title="Opens the ranking site in your browser">' +
        '<span class="estrella" aria-hidden="true">\u2605</span> Vote for us</button>',
      '<button id="reparar" class="secundario" disabled>Verify files</button>',
      '<button id="principal" class="principal" disabled>Checking\u2026</button>',
      '<img class="logo" src="logo.png" alt="Tavo KI">',
    ];
    for (const pieza of piezas) assert.ok(html.includes(pieza), pieza);
    // Ni guion en línea ni manejadores en atributos: la política no los admitiría.
    assert.deepEqual(html.match(/<script\b[^>]*>/g), ['<script src="main.js">']);
    assert.doesNotMatch(html, /\son[a-z]+\s*=/i);
    assert.doesNotMatch(html, /data-accion/);
  });

  it("runs under the window's content security policy, which refuses inline script", async () => {
    p = await entorno.pagina();
    const bloqueado = await p.page.evaluate(async () => {
      window.__ejecutado = false;
      const guion = document.createElement("script");
      guion.textContent = "window.__ejecutado = true";
      document.body.append(guion);
      await new Promise((listo) => setTimeout(listo, 50));
      return { ejecutado: window.__ejecutado, violaciones: window.__prueba.violaciones };
    });
    assert.deepEqual(bloqueado, { ejecutado: false, violaciones: ["script-src-elem inline"] });
  });
});

describe("estilos", () => {
  it("declares the palette on the root and keeps the dark theme whatever the system asks", async () => {
    p = await entorno.pagina({ medios: { colorScheme: "light" } });
    const estilo = await p.page.evaluate(() => {
      const raiz = getComputedStyle(document.documentElement);
      const nombres = ["--fondo", "--panel", "--linea", "--tinta", "--tinta-media", "--tinta-suave",
        "--oro", "--oro-hondo", "--verde", "--rojo", "--rosa"];
      return {
        variables: Object.fromEntries(nombres.map((n) => [n, raiz.getPropertyValue(n).trim()])),
        esquema: raiz.colorScheme,
        fondo: getComputedStyle(document.body).backgroundColor,
        tinta: getComputedStyle(document.body).color,
      };
    });
    assert.deepEqual(estilo, {
      variables: {
        "--fondo": "#14161a",
        "--panel": "#1b1e24",
        "--linea": "#282c34",
        "--tinta": "#e8e6e1",
        "--tinta-media": "#9aa0a8",
        "--tinta-suave": "#6b7178",
        "--oro": "#d4a24a",
        "--oro-hondo": "#8a6620",
        "--verde": "#6aa96f",
        "--rojo": "#c4705f",
        "--rosa": "#e58a93",
      },
      esquema: "dark only",
      fondo: "rgb(20, 22, 26)",
      tinta: "rgb(232, 230, 225)",
    });
  });

  it("lays out two columns, the flexible one and the 250 px artwork panel", async () => {
    p = await entorno.pagina();
    const cajas = await p.page.evaluate(() => {
      const caja = (s) => document.querySelector(s).getBoundingClientRect();
      return { columna: caja(".columna").width, arte: caja(".arte").width, alto: caja(".arte").height };
    });
    assert.deepEqual(cajas, { columna: 630, arte: 250, alto: 560 });
  });

  it("shows the tagline in capitals and fills the name with its gradient", async () => {
    p = await entorno.pagina();
    const marca = await p.page.evaluate(() => {
      const nombre = getComputedStyle(document.querySelector(".nombre"));
      return {
        lema: document.querySelector(".lema").innerText,
        recorte: nombre.backgroundClip || nombre.webkitBackgroundClip,
        relleno: nombre.webkitTextFillColor,
        fondo: nombre.backgroundImage,
      };
    });
    assert.deepEqual(marca, {
      lema: "QUORVALE · X5",
      recorte: "text",
      relleno: "rgba(0, 0, 0, 0)",
      fondo: "linear-gradient(rgb(240, 217, 164), rgb(212, 162, 74))",
    });
  });

  it("paints the dot by state and pulses the gold one only without reduced motion", async () => {
    const colores = {};
    p = await entorno.pagina();
    const punto = () =>
      p.page.evaluate(() => {
        const s = getComputedStyle(document.getElementById("punto"));
        return { color: s.backgroundColor, latido: s.animationName, tamano: [s.width, s.height] };
      });
    colores.gris = await punto();
    await p.responder("carpeta_cliente", "C:\\x");
    colores.oro = await punto();
    await p.responder("comprobar", PLAN_AL_DIA);
    colores.verde = await punto();
    await p.pulsar("reparar");
    await p.rechazar("comprobar", "no");
    colores.rojo = await punto();
    assert.deepEqual(colores, {
      gris: { color: "rgb(107, 113, 120)", latido: "none", tamano: ["9px", "9px"] },
      oro: { color: "rgb(212, 162, 74)", latido: "latido", tamano: ["9px", "9px"] },
      verde: { color: "rgb(106, 169, 111)", latido: "none", tamano: ["9px", "9px"] },
      rojo: { color: "rgb(196, 112, 95)", latido: "none", tamano: ["9px", "9px"] },
    });
    await p.cerrar();

    p = await entorno.pagina({ medios: { reducedMotion: "reduce" } });
    await p.responder("carpeta_cliente", "C:\\x");
    assert.deepEqual(await punto(), {
      color: "rgb(212, 162, 74)",
      latido: "none",
      tamano: ["9px", "9px"],
    });
  });

  it("gives disabled buttons no hover effect and the arrow cursor, and the vote button no disabled look", async () => {
    p = await entorno.pagina();
    const aspecto = async (id) => {
      const caja = await p.page.locator("#" + id).boundingBox();
      await p.page.mouse.move(caja.x + caja.width / 2, caja.y + caja.height / 2);
      // Espera a que acabe la transición del filtro antes de leerlo.
      await p.page.waitForFunction(() => document.getAnimations().length === 0);
      return p.page.evaluate((id) => {
        const s = getComputedStyle(document.getElementById(id));
        return { cursor: s.cursor, opacidad: s.opacity, filtro: s.filter, borde: s.borderColor };
      }, id);
    };
    const desactivado = {
      principal: await aspecto("principal"),
      reparar: await aspecto("reparar"),
      votar: await aspecto("votar"),
    };
    await p.hastaPlan(PLAN_AL_DIA);
    const activo = { principal: await aspecto("principal"), reparar: await aspecto("reparar") };
    assert.deepEqual(desactivado, {
      principal: { cursor: "default", opacidad: "0.42", filtro: "none", borde: "rgb(26, 20, 8)" },
      reparar: { cursor: "default", opacidad: "0.42", filtro: "none", borde: "rgb(40, 44, 52)" },
      votar: { cursor: "pointer", opacidad: "1", filtro: "none", borde: "rgb(138, 102, 32)" },
    });
    assert.deepEqual(activo, {
      principal: { cursor: "pointer", opacidad: "1", filtro: "brightness(1.09)", borde: "rgb(26, 20, 8)" },
      reparar: { cursor: "pointer", opacidad: "1", filtro: "none", borde: "rgb(107, 113, 120)" },
    });
  });
});

describe("disposición en 880 × 560", () => {
  it("fits the loading and up-to-date states without any scrolling", async () => {
    p = await entorno.pagina();
    await comprobarQueCabe();
    await p.hastaPlan(PLAN_AL_DIA);
    await comprobarQueCabe();
  });

  it("fits a download with a long path and a failed update with a scrolling warnings box", async () => {
    await descargaFallida(null, RUTA_LARGA);
    await comprobarQueCabe();
    await p.responder("actualizar", {
      ok: false,
      mensaje: "15 of 15 could not be updated",
      fallidos: fallidos(15),
    });
    await comprobarQueCabe();
  });

  it("scrolls the warnings box only once its items pass 110 px", async () => {
    const medir = () =>
      p.page.evaluate(() => {
        const avisos = document.getElementById("avisos");
        return {
          alto: avisos.getBoundingClientRect().height,
          desborda: avisos.scrollHeight > avisos.clientHeight,
          desplazable: getComputedStyle(avisos).overflowY,
        };
      });
    await descargaFallida(2, "data/a.dat");
    const pocos = await medir();
    assert.equal(pocos.desborda, false);
    assert.ok(pocos.alto < 110, `alto ${pocos.alto}`);
    await p.cerrar();

    await descargaFallida(15, "data/a.dat");
    assert.deepEqual(await medir(), { alto: 110, desborda: true, desplazable: "auto" });
  });

  it("shows the end of a path longer than the column and loses its beginning", async () => {
    await descargaFallida(null, RUTA_LARGA);
    const geometria = await p.page.evaluate((holgura) => {
      const archivo = document.getElementById("archivo");
      const texto = archivo.firstChild;
      const caja = archivo.getBoundingClientRect();
      const letra = (i) => {
        const rango = document.createRange();
        rango.setStart(texto, i);
        rango.setEnd(texto, i + 1);
        return rango.getBoundingClientRect();
      };
      const ultima = letra(texto.length - 1);
      const primera = letra(0);
      return {
        desborda: archivo.scrollWidth > archivo.clientWidth,
        puntos: getComputedStyle(archivo).textOverflow,
        ultimaDentro: ultima.left >= caja.left && ultima.right <= caja.right + holgura,
        ultimaAlBorde: caja.right - ultima.right < ultima.width,
        primeraFuera: primera.right <= caja.left,
      };
    }, ASOMO_INVISIBLE);
    assert.deepEqual(geometria, {
      desborda: true,
      puntos: "ellipsis",
      ultimaDentro: true,
      ultimaAlBorde: true,
      primeraFuera: true,
    });
  });

  it("keeps a short path, even one ending in punctuation, whole and aligned left", async () => {
    await descargaFallida(null, ".config/readme (1)");
    const geometria = await p.page.evaluate((desvio) => {
      const archivo = document.getElementById("archivo");
      const texto = archivo.firstChild;
      const caja = archivo.getBoundingClientRect();
      const lefts = [];
      for (let i = 0; i < texto.length; i++) {
        const rango = document.createRange();
        rango.setStart(texto, i);
        rango.setEnd(texto, i + 1);
        lefts.push(rango.getBoundingClientRect().left);
      }
      return {
        enOrden: lefts.every((x, i) => i === 0 || x > lefts[i - 1]),
        alInicio: Math.abs(lefts[0] - caja.left) < desvio,
      };
    }, ALINEADO_A_LA_VISTA);
    assert.deepEqual(geometria, { enOrden: true, alInicio: true });
  });

  it("keeps the height of empty detail and file lines", async () => {
    await descargaFallida(null, "data/a.dat");
    const alto = (id) => p.page.evaluate((id) => document.getElementById(id).getBoundingClientRect().height, id);
    const lleno = { detalle: await alto("detalle"), archivo: await alto("archivo") };
    await p.responder("actualizar", { ok: true, mensaje: "", fallidos: [] });
    const vacio = { detalle: await alto("detalle"), archivo: await alto("archivo") };
    assert.equal(await p.page.evaluate(() => document.getElementById("archivo").textContent), "");
    const medidas = JSON.stringify({ vacio, lleno });
    for (const linea of ["detalle", "archivo"]) {
      assert.ok(Math.abs(vacio[linea] - lleno[linea]) <= UNIDAD, medidas);
    }
    assert.ok(vacio.detalle >= 14 * 1.4 - UNIDAD && vacio.archivo >= 11.5 * 1.3 - UNIDAD, medidas);
  });
});
