// Página de prueba del shell: anota lo que la política deja cargar y los eventos recibidos.
"use strict";
window.prueba = {violaciones: [], imagen: null, eventos: [], listo: false};

document.addEventListener("securitypolicyviolation", (e) => {
  window.prueba.violaciones.push({directiva: e.effectiveDirective, bloqueado: e.blockedURI});
});

window.puente.escuchar("tic", (carga) => window.prueba.eventos.push(carga.n));

const anotar_imagen = () => new Promise((listo) => {
  const imagen = new Image();
  imagen.onload = () => listo("cargada " + imagen.naturalWidth + "x" + imagen.naturalHeight);
  imagen.onerror = () => listo("rechazada");
  imagen.src = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAEklEQVR4nGP4z8DwH4YZkNj/AZWEC/WLRUpJAAAAAElFTkSuQmCC";
});

const cargar_script = (fuente) => new Promise((listo) => {
  const script = document.createElement("script");
  script.onload = () => listo("cargado");
  script.onerror = () => listo("rechazado");
  script.src = fuente;
  document.head.appendChild(script);
});

const script_en_linea = (texto) => {
  const script = document.createElement("script");
  script.textContent = texto;
  document.head.appendChild(script);
};

window.addEventListener("load", async () => {
  window.prueba.imagen = await anotar_imagen();
  window.prueba.script_ajeno = await cargar_script("http://127.0.0.1:9/ajeno.js");
  window.prueba.script_propio = await cargar_script("firmado.js");
  // El mismo texto que firmado.js entra por su hash; cualquier otro no.
  script_en_linea("window.firmado = (window.firmado || 0) + 1;\n");
  script_en_linea("window.sin_firma = true;");
  window.prueba.listo = true;
});
