"""La sección del informe sobre la actualización a una carpeta vacía y su memoria máxima."""

from medicion.entorno import GIB
from medicion.formato import cumple, fmt_s, tabla
from medicion.rondas import mediana

NOTA_CPU = ("CPU and peak RSS come from GNU time around the measured command: CPU sums the process "
            "and its children (curl/wget/aria2 plus sha256sum); RSS is the largest single "
            "process (three wget run side by side, so their sum is about three times that). "
            "nginx's own CPU is not counted for anyone. Handshakes = distinct `$connection` "
            "values in nginx's access log during the run.")


def fila_actualizacion(clave, medidas, reloj, reloj_mejor, total_bytes, orden):
    cpu = mediana([m.cpu for m in medidas])
    return [clave, fmt_s(reloj), f"{total_bytes / reloj / 1e6:.0f}",
            f"{reloj / reloj_mejor:.2f}",
            f"{cpu:.2f}", f"{cpu / (total_bytes / GIB):.2f}",
            f"{mediana([m.rss_kib for m in medidas]) / 1024:.1f}",
            f"{max(m.conexiones for m in medidas)}", f"{mediana([m.peticiones for m in medidas]):.0f}",
            f"`{orden}`"]


def seccion_actualizacion(update, memoria):
    resultados_u, ordenes_u, total_bytes, aria_fabrica = update
    claves_u = list(resultados_u)
    medu = {k: mediana([m.reloj for m in v]) for k, v in resultados_u.items()}
    mejor_u = min(claves_u[1:4], key=lambda k: medu[k])
    filas = [fila_actualizacion(k, resultados_u[k], medu[k], medu[mejor_u], total_bytes, ordenes_u[k])
             for k in claves_u]
    t = claves_u[0]
    ratio_u = medu[t] / medu[mejor_u]
    handshakes = max(m.conexiones for m in resultados_u[t])
    rss_u = max(m.rss_kib for m in resultados_u[t]) / 1024
    return [
        "#### Update into an empty folder (issue 3)",
        "",
        tabla(["tool", "wall s", "MB/s", "× best peer", "CPU s (user+sys)", "CPU s / GiB",
               "peak RSS MiB", "TLS handshakes (max)", "requests", "command"], filas),
        "",
        NOTA_CPU,
        "",
        f"aria2c with its default settings (the same command without `--auto-save-interval=0`) "
        f"took {aria_fabrica.reloj:.1f} s wall, {aria_fabrica.cpu:.2f} s CPU, measured once after "
        f"the rounds: it writes and fsyncs a `.aria2` control file around every download, "
        f"which with thousands of small files dominates. The table keeps its faster form.",
        "",
        f"Target: wall ≤ 1.05 × best peer ({mejor_u}): {ratio_u:.2f} × → {cumple(ratio_u <= 1.05)}",
        f"Target: ≤ 3 TLS handshakes for the whole run: {handshakes} → {cumple(handshakes <= 3)}",
        f"Target: peak RSS ≤ 32 MiB: {rss_u:.1f} MiB (max over rounds) → {cumple(rss_u <= 32)}",
        "",
    ] + seccion_un_archivo(memoria)


def seccion_un_archivo(memoria):
    crece = memoria[-1][1] - memoria[0][1]
    return [
        "Peak RSS against the size of one file (one-file client, `update` into an empty "
        "folder, then `check --force`):",
        "",
        tabla(["file", "update RSS MiB", "check --force RSS MiB"],
              [[f"{mib} MiB", f"{u / 1024:.1f}", f"{f / 1024:.1f}"] for mib, u, f in memoria]),
        "",
        f"Growth of update RSS from {memoria[0][0]} MiB to {memoria[-1][0]} MiB: "
        f"{crece / 1024:+.1f} MiB → {cumple(crece < 4 * 1024)} (does not grow with the file)",
    ]
