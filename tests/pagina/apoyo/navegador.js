// Chromium de Debian dirigido por playwright-core: nunca se descarga un navegador.
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { chromium } = require("playwright-core");
const { arrancarServidor } = require("./servidor");

const CHROMIUM = "/usr/bin/chromium";
const ARGUMENTOS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
const ANCHO = 880;
const ALTO = 560;
const PUENTE_FALSO = fs.readFileSync(path.join(__dirname, "puente_falso.js"), "utf8");

// Un navegador con perfil nuevo y el servidor de web/ para todo un archivo de pruebas.
async function abrirEntorno() {
  const servidor = await arrancarServidor();
  const perfil = fs.mkdtempSync(path.join(os.tmpdir(), "tavoki-pagina-"));
  const contexto = await chromium.launchPersistentContext(perfil, {
    executablePath: CHROMIUM,
    headless: true,
    args: ARGUMENTOS,
    viewport: { width: ANCHO, height: ALTO },
    deviceScaleFactor: 1,
    locale: "en-GB",
    // La fecha del parche se escribe en hora local: una zona fija la hace comprobable.
    timezoneId: "Europe/Madrid",
  });
  await contexto.addInitScript({ content: PUENTE_FALSO });
  return {
    url: servidor.url,
    // Cada prueba abre su propia pestaña: el controlador arranca de cero.
    async pagina(opciones = {}) {
      const page = await contexto.newPage();
      if (opciones.medios) await page.emulateMedia(opciones.medios);
      await page.goto(servidor.url + "index.html");
      await page.waitForFunction(() => window.__prueba && window.__prueba.hayPendiente("carpeta_cliente"));
      return new Pagina(page);
    },
    async cerrar() {
      await contexto.close();
      await servidor.cerrar();
      fs.rmSync(perfil, { recursive: true, force: true });
    },
  };
}

// Vista de la página y mando del puente falso desde la prueba.
class Pagina {
  constructor(page) {
    this.page = page;
  }

  async esperarLlamada(comando) {
    await this.page.waitForFunction((c) => window.__prueba.hayPendiente(c), comando, {
      timeout: 5000,
    });
  }

  // Deja correr las continuaciones de la página antes de mirar el resultado.
  async asentar() {
    await this.page.evaluate(() => new Promise((listo) => setTimeout(listo, 0)));
  }

  async responder(comando, valor) {
    await this.esperarLlamada(comando);
    await this.page.evaluate(([c, v]) => window.__prueba.responder(c, v), [comando, valor]);
    await this.asentar();
  }

  async rechazar(comando, error) {
    await this.esperarLlamada(comando);
    await this.page.evaluate(([c, e]) => window.__prueba.rechazar(c, e), [comando, error]);
    await this.asentar();
  }

  async emitir(evento, carga) {
    await this.page.evaluate(([e, c]) => window.__prueba.emitir(e, c), [evento, carga]);
    await this.asentar();
  }

  llamadas() {
    return this.page.evaluate(() => window.__prueba.llamadas());
  }

  // Carga, carpeta y primera comprobación respondida con el plan dado.
  async hastaPlan(plan, carpeta = "C:\\Games\\TavoKI") {
    await this.responder("carpeta_cliente", carpeta);
    await this.responder("comprobar", plan);
  }

  async pulsar(id) {
    await this.page.click("#" + id);
    await this.asentar();
  }

  // Todo lo que el jugador ve de la página, en una sola foto.
  vista() {
    return this.page.evaluate(() => {
      const $ = (id) => document.getElementById(id);
      const boton = (id) => ({
        texto: $(id).textContent,
        activo: !$(id).disabled,
        accion: $(id).dataset.accion ?? null,
      });
      return {
        punto: $("punto").className,
        titulo: $("titulo").textContent,
        detalle: $("detalle").textContent,
        publicado: $("publicado").textContent,
        barra: $("barra").hidden ? null : $("relleno").style.width,
        archivo: $("archivo").textContent,
        avisos: $("avisos").hidden ? null : [...$("avisos").children].map((li) => li.textContent),
        principal: boton("principal"),
        reparar: boton("reparar").activo,
        votar: boton("votar").activo,
      };
    });
  }

  // Lo que la página hizo mal por su cuenta: errores, política y miembros ajenos del puente.
  incidencias() {
    return this.page.evaluate(() => ({
      errores: window.__prueba.errores,
      violaciones: window.__prueba.violaciones,
      ajenos: window.__prueba.ajenos,
    }));
  }

  cerrar() {
    return this.page.close();
  }
}

module.exports = { abrirEntorno, ANCHO, ALTO };
