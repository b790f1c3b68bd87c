"""El informe markdown de una jornada."""

from dia_parche import cifras, clientes

MIB = 1 << 20


def _mib(n):
    return f"{n / MIB:.1f} MiB"


def informe(cabecera, jornada, origen, cache, tamano_archivo):
    """`cabecera`: [(campo, valor)]; `origen`/`cache`: cifras.trafico(...) (cache None si
    los clientes fueron directos al origen); `tamano_archivo`: ruta -> bytes en el parche
    nuevo."""
    lineas = [f"- {campo}: {valor}" for campo, valor in cabecera]
    lineas += ["", "| round | checks | updates | updates ok | updates failed | folders exact "
               "after | round ends at s |", "|---|---|---|---|---|---|---|"]
    for ronda in jornada.rondas:
        ok = sum(1 for e in ronda.actualizaciones if e.codigo == 0)
        lineas.append(f"| {ronda.numero} | {len(ronda.comprobaciones)} | "
                      f"{len(ronda.actualizaciones)} | {ok} | {len(ronda.actualizaciones) - ok} | "
                      f"{ronda.exactas} | {ronda.fin_s:.1f} |")
    lineas.append("")
    lineas.append(f"Published (upload finished) at {jornada.publicado_s:.1f} s"
                  + ("" if jornada.publicado_a_tiempo else ", after every first update ended"))
    if jornada.convergencia:
        lineas.append(f"Converged: every folder equals the new patch byte for byte after round "
                      f"{jornada.convergencia.numero}, at {jornada.convergencia.fin_s:.1f} s")
    else:
        lineas.append(f"NOT converged: {len(jornada.pendientes)} folders differ from the new "
                      "patch at the round or time limit")
    mentiras = sum(len(r.al_dia_pero_distintas) for r in jornada.rondas)
    if mentiras:
        lineas.append(f"Checks that said up to date for a folder that differs: {mentiras}")

    lineas += ["", "Failures by kind (one per file not updated, or per check that failed):", ""]
    por_ronda = [(r.numero, cifras.fallos_por_clase(r.comprobaciones + r.actualizaciones))
                 for r in jornada.rondas]
    filas = [(n, clase, cuenta, ejemplo) for n, clases in por_ronda
             for clase, (cuenta, ejemplo) in clases.items()]
    if filas:
        lineas += ["| round | kind | count | example message |", "|---|---|---|---|"]
        lineas += [f"| {n} | {clase} | {cuenta} | `{ejemplo[:150]}` |"
                   for n, clase, cuenta, ejemplo in filas]
    else:
        lineas.append("none")

    primera = jornada.rondas[0]
    afectados = cifras.afectados_por_digest(primera)
    if afectados:
        sanos = [e.segundos for e in primera.actualizaciones if e not in afectados]
        otros = (f"{cifras.percentil(sanos, 50):.1f} s for the others" if sanos
                 else "every client was hit")
        tirados = sum(tamano_archivo.get(mensaje.split(": ", 1)[0], 0)
                      for e in afectados for clase, mensaje in clientes.fallos(e)
                      if clase == "digest mismatch")
        lineas += ["", f"Round 0: {len(afectados)} of {len(primera.actualizaciones)} clients "
                   f"had a file replaced under them; their update took p50 "
                   f"{cifras.percentil([e.segundos for e in afectados], 50):.1f} s ({otros}), "
                   f"and each such file was fetched 10 times and thrown away "
                   f"(about {_mib(tirados * 10)} in all). Files rejected per client: "
                   + ", ".join(f"{veces} files: {clientes_} clients" for veces, clientes_
                               in sorted(cifras.rechazos_por_cliente(primera).items()))
                   + " (three downloads run at once, so a fourth waits for a ladder to end)."]

    cortados = [e for e in primera.actualizaciones
                if any(clase == "new patch published" for clase, _ in clientes.fallos(e))]
    if cortados:
        lineas += ["", f"Round 0: {len(cortados)} of {len(primera.actualizaciones)} clients "
                   f"met the new patch (a file with another digest, then the manifest asked "
                   f"again); their update ended after p50 "
                   f"{cifras.percentil([e.segundos for e in cortados], 50):.1f} s, max "
                   f"{max(e.segundos for e in cortados):.1f} s."]

    actualizaciones = [e for r in jornada.rondas for e in r.actualizaciones]
    todas = cifras.ejecuciones(jornada)
    lineas += ["", "| client processes | p50 | p95 | max |", "|---|---|---|---|"]
    for nombre, valores in (
            ("update wall s, round 0", [e.segundos for e in primera.actualizaciones]),
            ("update wall s, all rounds", [e.segundos for e in actualizaciones]),
            ("update CPU s (user+sys)", [e.cpu for e in actualizaciones]),
            ("peak RSS MiB (check and update)",
             [e.rss_kib / 1024 for e in todas if e.rss_kib is not None])):
        lineas.append(f"| {nombre} | {cifras.percentil(valores, 50):.2f} | "
                      f"{cifras.percentil(valores, 95):.2f} | {max(valores, default=0):.2f} |")
    lineas.append(f"\nCPU of all client processes: {sum(e.cpu for e in todas):.1f} s over "
                  f"{len(todas)} processes")

    lineas += ["", "| traffic | requests | body bytes | answers |", "|---|---|---|---|"]
    for nombre, t in (("players ← cache", cache), ("cache/players ← origin", origen)):
        if t is None:
            continue
        estados = ", ".join(f"{k}: {v}" for k, v in sorted(t["estados"].items()))
        de_cache = ", ".join(f"{k}: {v}" for k, v in sorted(t["cache"].items()))
        lineas.append(f"| {nombre} | {t['peticiones']} | {_mib(t['bytes'])} | {estados}"
                      + (f"; cache {de_cache}" if de_cache else "") + " |")
    if cache and cache["bytes"]:
        lineas.append(f"\nByte hit ratio (1 − origin bytes ÷ bytes served): "
                      f"{1 - origen['bytes'] / cache['bytes']:.3f}; origin requests per "
                      f"player request: {origen['peticiones'] / max(cache['peticiones'], 1):.2f}")
    return "\n".join(lineas) + "\n"
