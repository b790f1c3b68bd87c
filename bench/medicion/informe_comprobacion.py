"""Las secciones del informe sobre la comprobación: forzada, normal y su memoria máxima."""

import statistics

from medicion.formato import cumple, fmt_s, tabla
from medicion.rondas import mediana


def fila_forzada(clave, medidas, reloj, mbs, reloj_mejor, orden):
    rss = mediana([m.rss_kib for m in medidas]) / 1024
    cpu = mediana([m.cpu for m in medidas])
    return [clave, fmt_s(reloj), f"{mbs:.0f}", f"{cpu:.3f}", f"{rss:.1f}",
            f"{reloj / reloj_mejor:.2f}", f"`{orden}`"]


def seccion_forzada(forzada, bytes_cliente):
    resultados, ordenes, sha_mbs = forzada
    med = {k: mediana([m.reloj for m in v]) for k, v in resultados.items()}
    mbs = {k: bytes_cliente / t / 1e6 for k, t in med.items()}
    claves = list(resultados)
    tavoki_k, pares_k, lecturas_k = claves[0], claves[1:4], claves[4:6]
    mejor = min(pares_k, key=lambda k: med[k])
    filas = [fila_forzada(k, resultados[k], med[k], mbs[k], med[mejor], ordenes[k]) for k in claves]
    read_mbs = max(mbs[k] for k in lecturas_k)
    serie = 1 / (1 / sha_mbs + 1 / read_mbs)
    ratio_f = med[tavoki_k] / med[mejor]
    return [
        "#### Forced check, warm page cache (issue 2)",
        "",
        tabla(["tool", "wall s", "MB/s", "CPU s", "peak RSS MiB", "× fastest peer", "command"], filas),
        "",
        f"Ceilings: SHA-256 compute {sha_mbs:.0f} MB/s (`openssl speed -evp sha256 -bytes 1048576`, "
        f"one core); reading the files one at a time {read_mbs:.0f} MB/s (the faster of the two "
        f"read-only rows: cat pays a fresh buffer per file, the one-buffer loop does not); reading then "
        f"hashing in one thread, back to back, {serie:.0f} MB/s. "
        f"tavoki-patch check --force: {mbs[tavoki_k]:.0f} MB/s = "
        f"{mbs[tavoki_k] / read_mbs:.2f} × the read ceiling, {mbs[tavoki_k] / sha_mbs:.2f} × the "
        f"compute ceiling, {mbs[tavoki_k] / serie:.2f} × the serial read+hash bound.",
        "",
        f"Target: forced check ≤ 0.9 × fastest peer ({mejor}): {ratio_f:.2f} × → {cumple(ratio_f <= 0.9)}",
        "",
    ]


def ajuste_lineal(xs, ys):
    """Mínimos cuadrados de ys = fijo + pendiente × xs; devuelve (pendiente, fijo)."""
    xm, ym = statistics.fmean(xs), statistics.fmean(ys)
    pend = sum((x - xm) * (y - ym) for x, y in zip(xs, ys)) / sum((x - xm) ** 2 for x in xs)
    return pend, ym - pend * xm


def celda_normal(medidas, n):
    """Mediana de reloj (y por archivo), CPU y memoria máxima de una herramienta a `n` archivos."""
    reloj = mediana([m.reloj for m in medidas])
    cpu = mediana([m.cpu for m in medidas])
    rss = mediana([m.rss_kib for m in medidas]) / 1024
    return (f"{reloj * 1000:.1f} ms ({reloj / n * 1e6:.1f} µs/file; "
            f"CPU {cpu * 1000:.0f} ms; {rss:.1f} MiB)")


def seccion_normal(normal):
    resultados_n, ordenes_n = normal
    tamanos = sorted(resultados_n)
    claves_n = list(resultados_n[tamanos[0]])
    tavoki_k, python_k, find_k = claves_n
    medn = {n: {k: mediana([m.reloj for m in resultados_n[n][k]]) for k in claves_n} for n in tamanos}
    filas = [[f"{n:,}"] + [celda_normal(resultados_n[n][k], n) for k in claves_n]
             + [f"{medn[n][tavoki_k] / medn[n][python_k]:.2f}"] for n in tamanos]
    pendientes = {k: ajuste_lineal(tamanos, [medn[n][k] for n in tamanos]) for k in claves_n}
    tramos = [f"{a:,}→{b:,}: {(medn[b][tavoki_k] - medn[a][tavoki_k]) / (b - a) * 1e6:.2f} µs/file"
              for a, b in zip(tamanos, tamanos[1:])]
    peor = max(medn[n][tavoki_k] / medn[n][python_k] for n in tamanos)
    ratio_p = pendientes[tavoki_k][0] / pendientes[find_k][0]
    return [
        "#### Normal check, warm local index cache (issue 2)",
        "",
        "Each cell: median wall time (per file), CPU user+sys, peak RSS.",
        "",
        tabla(["files"] + claves_n + ["tavoki ÷ python (wall)"], filas),
        "",
        "Least-squares fit over the sizes (time = fixed + per-file × files):",
        "",
        tabla(["tool", "fixed ms", "per extra file µs", "command"],
              [[k, f"{pendientes[k][1] * 1000:.1f}", f"{pendientes[k][0] * 1e6:.2f}",
                f"`{ordenes_n[k]}`"] for k in claves_n]),
        "",
        "tavoki-patch marginal cost between sizes: " + "; ".join(tramos) + ".",
        "",
        f"Target: normal check ≤ 1.0 × the Python stat loop + walk at every size: worst "
        f"{peor:.2f} × → {cumple(peor <= 1.0)}",
        f"Target: per extra file ≤ 2 × find's: {pendientes[tavoki_k][0] * 1e6:.2f} µs vs "
        f"{pendientes[find_k][0] * 1e6:.2f} µs = {ratio_p:.2f} × → {cumple(ratio_p <= 2.0)}",
        "",
    ]


def seccion_memoria(rss_v):
    peor_rss = max(rss_v.values()) / 1024
    return [
        "#### Peak memory of a check of the client (issue 2)",
        "",
        tabla(["check", "max RSS (GNU time -v)"], [[k, f"{v / 1024:.1f} MiB"] for k, v in rss_v.items()]),
        "",
        f"Target: ≤ 32 MiB: {peor_rss:.1f} MiB → {cumple(peor_rss <= 32)}",
        "",
    ]
