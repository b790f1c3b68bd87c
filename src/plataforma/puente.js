// El objeto puente de la página: `puente.llamar(comando, argumentos)` devuelve la promesa de
// la respuesta (rechazada con la cadena de error) y `puente.escuchar(evento, manejador)`
// suscribe a un evento nativo. El shell lo inyecta al empezar cada documento, antes que
// cualquier script de la página.
(() => {
  "use strict";
  // Sólo el documento de arriba habla con el nativo: WebView2 inyecta también en los marcos.
  if (window.top !== window) return;
  if (window.puente) return;

  const oyentes = new Map();

  // En el orden de llegada. Un manejador que falla no detiene al resto.
  const recibir = (evento, carga) => {
    for (const manejador of [...(oyentes.get(evento) || [])]) {
      try {
        manejador(carga);
      } catch (error) {
        console.error(error);
      }
    }
  };

  // El transporte del shell. El nativo responde siempre con un sobre {ok: valor} o
  // {error: texto}, así el rechazo lleva el texto tal cual.
  // WebKitGTK: un mensaje con respuesta; los eventos llegan por __puente_recibir. WebView2:
  // mensajes sueltos en ambos sentidos por un solo canal, así que cada llamada lleva un id y
  // su sobre vuelve con el mismo id, y un evento llega como {evento, carga} en su orden entre
  // las respuestas.
  const canal = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.tavoki;
  const vista = !canal && window.chrome && window.chrome.webview;
  const enviar = canal ? (mensaje) => canal.postMessage(mensaje) :
      vista ? canal_webview(vista) :
      () => Promise.resolve({error: "The launcher bridge is not available"});

  function canal_webview(vista) {
    const pendientes = new Map();
    let ultimo = 0;
    vista.addEventListener("message", (mensaje) => {
      const sobre = mensaje.data;
      if (!sobre || typeof sobre !== "object") return;
      if (typeof sobre.evento === "string") {
        recibir(sobre.evento, sobre.carga);
        return;
      }
      if (!pendientes.has(sobre.id)) return;
      const resolver = pendientes.get(sobre.id);
      pendientes.delete(sobre.id);
      resolver(sobre);
    });
    return (mensaje) => new Promise((resolver) => {
      const id = ++ultimo;
      pendientes.set(id, resolver);
      vista.postMessage({id, comando: mensaje.comando, argumentos: mensaje.argumentos});
    });
  }

  const llamar = (comando, argumentos) => {
    const mensaje = {
      comando: String(comando),
      argumentos: argumentos === undefined ? {} : argumentos,
    };
    return enviar(mensaje).then((sobre) => {
      if (sobre && Object.prototype.hasOwnProperty.call(sobre, "error")) {
        throw sobre.error;
      }
      return sobre ? sobre.ok : null;
    });
  };

  const escuchar = (evento, manejador) => {
    const nombre = String(evento);
    if (!oyentes.has(nombre)) oyentes.set(nombre, new Set());
    oyentes.get(nombre).add(manejador);
    return () => oyentes.get(nombre).delete(manejador);
  };

  const puente = Object.freeze({llamar, escuchar});
  Object.defineProperty(window, "puente", {value: puente, enumerable: true});
  // El shell GTK entrega los eventos llamando a esta función con un guion.
  Object.defineProperty(window, "__puente_recibir", {value: recibir});
})();
