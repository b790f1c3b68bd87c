// Controlador de la página: encadena carpeta, comprobación, actualización y juego sobre los
// comandos nativos y pinta cada estado. Todo el trabajo real ocurre en el lado nativo.
"use strict";

const MAX_AVISOS = 12;

const nodos = {
  punto: document.getElementById("punto"),
  titulo: document.getElementById("titulo"),
  detalle: document.getElementById("detalle"),
  publicado: document.getElementById("publicado"),
  barra: document.getElementById("barra"),
  relleno: document.getElementById("relleno"),
  archivo: document.getElementById("archivo"),
  avisos: document.getElementById("avisos"),
  principal: document.getElementById("principal"),
  reparar: document.getElementById("reparar"),
  votar: document.getElementById("votar"),
};

let carpeta = null;
let plan = null; // se reenvía tal cual llegó: el lado nativo vuelve a leerlo entero
let ocupado = false; // impide que se solapen dos comprobaciones o actualizaciones

function llamar(comando, argumentos) {
  return window.puente.llamar(comando, argumentos || {});
}

// Redondea al más cercano con las mitades hacia arriba. toFixed redondea sobre el valor
// binario y no siempre hacia arriba; aquí las divisiones entre potencias de dos son exactas,
// así que Math.round sobre el valor escalado da la mitad hacia arriba sin sorpresas.
function redondear(valor, decimales) {
  const escala = 10 ** decimales;
  return (Math.round(valor * escala) / escala).toFixed(decimales);
}

function pesos(n) {
  if (n < 1024) return n + " B";
  if (n < 1048576) return redondear(n / 1024, 0) + " KB";
  if (n < 1073741824) return redondear(n / 1048576, 1) + " MB";
  return redondear(n / 1073741824, 2) + " GB";
}

function plural(n, palabra) {
  return n + " " + palabra + (n === 1 ? "" : "s");
}

function estado(clase, titulo, detalle) {
  nodos.punto.className = "punto " + clase;
  nodos.titulo.textContent = titulo;
  if (detalle !== undefined) nodos.detalle.textContent = detalle;
}

function mostrarAvisos(lista) {
  nodos.avisos.replaceChildren();
  if (!lista || lista.length === 0) {
    nodos.avisos.hidden = true;
    return;
  }
  for (const [ruta, motivo] of lista.slice(0, MAX_AVISOS)) {
    const texto = String(ruta);
    const nombre = document.createElement("b");
    nombre.textContent = texto.slice(texto.lastIndexOf("/") + 1);
    const item = document.createElement("li");
    item.append(nombre, " — " + motivo);
    nodos.avisos.append(item);
  }
  if (lista.length > MAX_AVISOS) {
    const resto = document.createElement("li");
    resto.textContent = "… and " + (lista.length - MAX_AVISOS) + " more";
    nodos.avisos.append(resto);
  }
  nodos.avisos.hidden = false;
}

function botones(principalActivo, texto, repararActivo) {
  nodos.principal.disabled = !principalActivo;
  if (texto !== undefined) nodos.principal.textContent = texto;
  nodos.reparar.disabled = !repararActivo;
}

function accion(nombre) {
  nodos.principal.dataset.accion = nombre;
}

function fechaDelParche(publicado) {
  const fecha = new Date(publicado).toLocaleString("en-GB", {
    day: "2-digit",
    month: "short",
    year: "numeric",
    hour: "2-digit",
    minute: "2-digit",
  });
  return "Patch of " + fecha;
}

// Sin carpeta no hay nada que comprobar; el siguiente intento vuelve a pedirla.
function comprobacionFallida(error) {
  estado("malo", "Could not check for updates", String(error));
  botones(true, "Try again", false);
  accion("comprobar");
}

function mostrarPlan(nuevo) {
  nodos.publicado.textContent = fechaDelParche(nuevo.publicado);
  const n = nuevo.pendientes.length;
  if (n === 0) {
    estado(
      "listo",
      "Your client is up to date",
      nuevo.total_archivos + " files verified · " + pesos(nuevo.total_bytes),
    );
    botones(true, "Play", true);
    accion("jugar");
    return;
  }
  const partes = [];
  if (nuevo.nuevos !== 0) partes.push(plural(nuevo.nuevos, "new file"));
  if (nuevo.distintos !== 0) partes.push(plural(nuevo.distintos, "update"));
  estado(
    "trabajando",
    plural(n, "file") + " to download",
    partes.join(" · ") + " — " + pesos(nuevo.bytes),
  );
  botones(true, "Update", true);
  accion("actualizar");
}

async function comprobar(forzar) {
  if (ocupado) return;
  ocupado = true;
  try {
    nodos.barra.hidden = true;
    nodos.archivo.textContent = "";
    mostrarAvisos(null);
    botones(false, "Checking…", false);
    if (forzar) {
      estado(
        "trabajando",
        "Verifying files…",
        "Reading every file to confirm it is intact. This takes a moment.",
      );
    } else {
      estado("trabajando", "Checking for updates…", "Contacting the patch server.");
    }
    let respuesta;
    try {
      if (carpeta === null) carpeta = await llamar("carpeta_cliente");
      respuesta = await llamar("comprobar", { dir: carpeta, forzar: forzar });
    } catch (error) {
      comprobacionFallida(error); // plan conserva el de la comprobación anterior
      return;
    }
    plan = respuesta;
    mostrarPlan(plan);
  } finally {
    ocupado = false;
  }
}

async function actualizar() {
  if (ocupado || plan === null) return;
  ocupado = true;
  try {
    botones(false, "Downloading…", false);
    estado("trabajando", "Downloading…", "0 of " + plan.pendientes.length + " files");
    nodos.relleno.style.width = "0%";
    nodos.barra.hidden = false;
    mostrarAvisos(null);
    let resultado;
    try {
      resultado = await llamar("actualizar", { dir: carpeta, plan: plan });
    } catch (error) {
      // Una llamada rechazada no deja la página descargando para siempre: se ofrece repetir.
      nodos.archivo.textContent = "";
      estado("malo", "The update did not finish", String(error));
      botones(true, "Try again", true);
      accion("actualizar");
      return;
    }
    nodos.archivo.textContent = "";
    if (resultado.ok) {
      nodos.barra.hidden = true;
      estado("listo", "Update complete", resultado.mensaje);
      botones(true, "Play", true);
      accion("jugar");
    } else {
      // La barra queda a su último ancho: muestra cuánto llegó a bajarse.
      estado("malo", "The update did not finish", resultado.mensaje);
      mostrarAvisos(resultado.fallidos);
      botones(true, "Try again", true);
      accion("actualizar");
    }
  } finally {
    ocupado = false;
  }
}

// No usa ocupado: los botones desactivados bastan mientras la llamada está pendiente.
async function jugar() {
  botones(false, "Starting…", false);
  try {
    await llamar("jugar", { dir: carpeta });
  } catch (error) {
    estado("malo", "Could not start the game", String(error));
    botones(true, "Try again", true);
    accion("jugar");
    return;
  }
  // Último estado visible: el lado nativo cierra el launcher poco después.
  estado("listo", "Starting the game…", "Have fun.");
  botones(false, "Playing", false);
}

function votar() {
  llamar("votar").catch((error) => {
    estado("malo", "Could not open the browser", String(error));
  });
}

// Los eventos se pintan siempre que llegan, haya o no una actualización en curso.
function alProgreso(progreso) {
  const porcentaje =
    progreso.bytes_total === 0 ? 0 : (progreso.bytes_hechos / progreso.bytes_total) * 100;
  nodos.relleno.style.width = redondear(porcentaje, 1) + "%";
  nodos.detalle.textContent =
    progreso.hechos +
    " of " +
    progreso.total +
    " files · " +
    pesos(progreso.bytes_hechos) +
    " of " +
    pesos(progreso.bytes_total);
  nodos.archivo.textContent = progreso.archivo;
}

window.puente.escuchar("progreso", alProgreso);

nodos.principal.addEventListener("click", () => {
  const siguiente = nodos.principal.dataset.accion;
  if (siguiente === "jugar") jugar();
  else if (siguiente === "actualizar") actualizar();
  else comprobar(false);
});
nodos.reparar.addEventListener("click", () => comprobar(true));
nodos.votar.addEventListener("click", votar);

// El jugador ve el estado de su cliente sin pulsar nada.
llamar("carpeta_cliente").then(
  (respuesta) => {
    carpeta = respuesta;
    comprobar(false);
  },
  comprobacionFallida,
);
