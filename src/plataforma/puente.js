// El objeto puente de la página: `puente.llamar(comando, argumentos)` devuelve la promesa de
// la respuesta (rechazada con la cadena de error) y `puente.escuchar(evento, manejador)`
// suscribe a un evento nativo. El shell lo inyecta al empezar cada documento del marco
// principal, antes que cualquier script de la página.
(() => {
  "use strict";
  if (window.puente) return;

  // El transporte del shell: un mensaje con respuesta. El nativo responde siempre con un
  // sobre {ok: valor} o {error: texto}, así el rechazo lleva el texto tal cual.
  const canal = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.tavoki;
  const enviar = (mensaje) => canal ?
      canal.postMessage(mensaje) :
      Promise.resolve({error: "The launcher bridge is not available"});

  const oyentes = new Map();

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

  // Lo llama el nativo, en el orden de emisión. Un manejador que falla no detiene al resto.
  const recibir = (evento, carga) => {
    for (const manejador of [...(oyentes.get(evento) || [])]) {
      try {
        manejador(carga);
      } catch (error) {
        console.error(error);
      }
    }
  };

  const puente = Object.freeze({llamar, escuchar});
  Object.defineProperty(window, "puente", {value: puente, enumerable: true});
  Object.defineProperty(window, "__puente_recibir", {value: recibir});
})();
