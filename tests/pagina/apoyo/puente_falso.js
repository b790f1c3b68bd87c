// Puente falso que se inyecta antes del script de la página. Expone a la página sólo
// llamar y escuchar, como el puente real; la prueba lo dirige por window.__prueba:
// responde o rechaza cada llamada cuando quiere y emite eventos.
(() => {
  const llamadas = [];
  const oyentes = new Map();
  const ajenos = [];
  const violaciones = [];
  const errores = [];

  const puente = {
    llamar(comando, argumentos) {
      return new Promise((resolver, rechazar) => {
        llamadas.push({
          comando,
          // Copia profunda: lo que cruzaría el puente real es JSON.
          argumentos: argumentos === undefined ? undefined : JSON.parse(JSON.stringify(argumentos)),
          original: argumentos,
          situacion: "pendiente",
          resolver,
          rechazar,
        });
      });
    },
    escuchar(evento, manejador) {
      if (!oyentes.has(evento)) oyentes.set(evento, []);
      oyentes.get(evento).push(manejador);
    },
  };

  // Cualquier otro miembro que la página pida queda anotado.
  window.puente = new Proxy(puente, {
    get(objeto, clave) {
      if (!(clave in objeto)) ajenos.push(String(clave));
      return objeto[clave];
    },
  });

  document.addEventListener("securitypolicyviolation", (e) => {
    violaciones.push(e.violatedDirective + " " + e.blockedURI);
  });
  window.addEventListener("error", (e) => errores.push(String(e.message)));
  window.addEventListener("unhandledrejection", (e) => errores.push(String(e.reason)));

  function pendiente(comando) {
    const i = llamadas.findIndex((l) => l.comando === comando && l.situacion === "pendiente");
    if (i < 0) throw new Error("no hay una llamada pendiente de " + comando);
    return llamadas[i];
  }

  window.__prueba = {
    llamadas: () =>
      llamadas.map(({ comando, argumentos, situacion }) => ({ comando, argumentos, situacion })),
    hayPendiente: (comando) =>
      llamadas.some((l) => l.comando === comando && l.situacion === "pendiente"),
    responder(comando, valor) {
      const llamada = pendiente(comando);
      llamada.situacion = "resuelta";
      llamada.resolver(valor);
    },
    rechazar(comando, error) {
      const llamada = pendiente(comando);
      llamada.situacion = "rechazada";
      llamada.rechazar(error);
    },
    emitir(evento, carga) {
      for (const manejador of oyentes.get(evento) || []) manejador(carga);
    },
    oyentes: (evento) => (oyentes.get(evento) || []).length,
    ajenos,
    violaciones,
    errores,
  };
})();
