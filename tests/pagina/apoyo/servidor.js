// Servidor estático mínimo de web/ en 127.0.0.1 con la misma política de contenido que la
// ventana del launcher, para que la página corra en las condiciones reales.
"use strict";

const http = require("node:http");
const fs = require("node:fs/promises");
const path = require("node:path");

const RAIZ = path.resolve(__dirname, "../../../web");
const POLITICA = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";
const TIPOS = {
  ".html": "text/html; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".png": "image/png",
};

async function servir(peticion, respuesta) {
  const ruta = decodeURIComponent(new URL(peticion.url, "http://x").pathname);
  const relativa = ruta === "/" ? "index.html" : ruta.slice(1);
  const archivo = path.resolve(RAIZ, relativa);
  const tipo = TIPOS[path.extname(archivo)];
  if (!archivo.startsWith(RAIZ + path.sep) || !tipo) {
    respuesta.writeHead(404).end();
    return;
  }
  try {
    const cuerpo = await fs.readFile(archivo);
    respuesta.writeHead(200, {
      "Content-Type": tipo,
      "Content-Security-Policy": POLITICA,
      "Cache-Control": "no-store",
    });
    respuesta.end(cuerpo);
  } catch {
    respuesta.writeHead(404).end();
  }
}

// Devuelve { url, cerrar } con el servidor escuchando en un puerto libre.
async function arrancarServidor() {
  const servidor = http.createServer((peticion, respuesta) => {
    servir(peticion, respuesta).catch(() => respuesta.destroy());
  });
  await new Promise((listo) => servidor.listen(0, "127.0.0.1", listo));
  const { port } = servidor.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    cerrar: () => new Promise((listo) => servidor.close(listo)),
  };
}

module.exports = { arrancarServidor, POLITICA, RAIZ };
