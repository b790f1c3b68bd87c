"""La sección del informe sobre muchos archivos pequeños en una sola carpeta: una tabla por
medida, en cocientes frente a los pares, y el coste por archivo según crece la carpeta."""

from medicion.actualizacion import ARIA2, CURL_Y_SUMAS, TAVOKI
from medicion.entorno import MIB
from medicion.formato import cumple, tabla
from medicion.forzada import PYTHON_HASHLIB, SHA256SUM
from medicion.muchos_archivos import CURL
from medicion.rondas import mediana

FORZADA = "tavoki-patch check --force"
OPENSSL = "openssl dgst -sha256 (xargs)"
# Lo que se pide al coste por archivo entre el conjunto menor y el mayor.
DISPERSION_MAXIMA = 1.20


def med(medidas, campo="reloj"):
    return mediana([getattr(m, campo) for m in medidas])


def tabla_update(resultados):
    filas = []
    for r in resultados:
        u = {k: med(v) for k, v in r.update.items()}
        filas.append([r.titulo, f"{r.archivos:,}", f"{r.bytes / MIB:.1f}", f"{u[TAVOKI]:.2f}",
                      f"{u[CURL]:.2f}", f"{u[CURL_Y_SUMAS]:.2f}", f"{u[ARIA2]:.2f}",
                      f"**{u[TAVOKI] / u[CURL]:.2f}**", f"{u[TAVOKI] / u[CURL_Y_SUMAS]:.2f}"])
    return tabla(["set", "files", "MiB", "tavoki-patch update s", "curl -Z 3 s",
                  "curl -Z 3 + sha256sum -c s", "aria2c -j3 s", "tavoki ÷ curl -Z 3",
                  "tavoki ÷ curl + sha256sum"], filas)


def tabla_cpu(resultados):
    filas = []
    for r in resultados:
        t, c = r.update[TAVOKI], r.update[CURL_Y_SUMAS]
        filas.append([r.titulo, f"{med(t, 'cpu'):.2f}", f"{med(c, 'cpu'):.2f}",
                      f"{med(t, 'cpu') / med(c, 'cpu'):.2f}", f"{med(t, 'rss_kib') / 1024:.1f}",
                      f"{max(m.conexiones for m in t)}", f"{max(m.conexiones for m in r.update[CURL])}",
                      f"{med(t, 'peticiones'):.0f}"])
    return tabla(["set", "tavoki-patch CPU s", "curl + sha256sum CPU s", "tavoki ÷ curl + sha256sum",
                  "tavoki-patch peak RSS MiB", "tavoki-patch TLS handshakes (max)",
                  "curl -Z 3 TLS handshakes (max)", "tavoki-patch requests"], filas)


def tabla_normal(resultados):
    filas = []
    for r in resultados:
        tavoki_k, python_k, find_k = list(r.normal)
        n = {k: med(v) for k, v in r.normal.items()}
        filas.append([r.titulo, f"{r.archivos:,}", f"{n[tavoki_k] * 1000:.1f}",
                      f"{n[python_k] * 1000:.1f}", f"{n[find_k] * 1000:.1f}",
                      f"**{n[tavoki_k] / n[python_k]:.2f}**"])
    return tabla(["set", "files", "tavoki-patch check ms", "python stat walk ms", "find -printf ms",
                  "tavoki ÷ python"], filas)


def tabla_forzada(resultados):
    filas = []
    for r in resultados:
        f = {k: med(v) for k, v in r.forzada.items()}
        filas.append([r.titulo, f"{r.bytes / MIB:.1f}", f"{f[FORZADA]:.3f}", f"{f[PYTHON_HASHLIB]:.3f}",
                      f"{f[SHA256SUM]:.3f}", f"{f[OPENSSL]:.3f}",
                      f"**{f[FORZADA] / f[PYTHON_HASHLIB]:.2f}**", f"{f[FORZADA] / f[SHA256SUM]:.2f}"])
    return tabla(["set", "MiB", "tavoki-patch check --force s", "python hashlib s", "sha256sum -c s",
                  "openssl dgst s", "tavoki ÷ python", "tavoki ÷ sha256sum"], filas)


def por_archivo(r):
    """µs por archivo: update de tavoki y de curl -Z 3, comprobación normal y forzada."""
    normal_k = list(r.normal)[0]
    tiempos = [med(r.update[TAVOKI]), med(r.update[CURL]), med(r.normal[normal_k]), med(r.forzada[FORZADA])]
    return [t / r.archivos * 1e6 for t in tiempos]


def seccion_por_archivo(planos):
    """El coste por archivo en una sola carpeta según crece, y su dispersión (máx ÷ mín)."""
    if len(planos) < 2:
        return ["Time per file: needs two or more generated sets (`--flat-files`).", ""]
    planos = sorted(planos, key=lambda r: r.archivos)
    cifras = [por_archivo(r) for r in planos]
    columnas = list(zip(*cifras))
    dispersion = [max(c) / min(c) for c in columnas]
    filas = [[f"{r.archivos:,}"] + [f"{x:.1f}" for x in fila] for r, fila in zip(planos, cifras)]
    filas.append(["spread (max ÷ min)"] + [f"**{d:.2f}**" for d in dispersion])
    desde, hasta = planos[0].archivos, planos[-1].archivos
    return [
        tabla(["files in data/", "tavoki-patch update µs/file", "curl -Z 3 µs/file",
               "normal check µs/file", "forced check µs/file"], filas),
        "",
        f"Target: tavoki-patch update time per file within {DISPERSION_MAXIMA - 1:.0%} from "
        f"{desde:,} to {hasta:,} files in one folder: spread {dispersion[0]:.2f} → "
        f"{cumple(dispersion[0] <= DISPERSION_MAXIMA)} (curl -Z 3: {dispersion[1]:.2f})",
        "",
        "Each figure is the whole run's time divided by the files, fixed costs included (process "
        "start, TLS, the manifest): a check of the smallest set is mostly fixed cost, so the "
        "checks' spread reads high at any speed; the update's is the figure to watch.",
        "",
    ]


def seccion_muchos(resultados):
    ordenes = resultados[0].ordenes
    return [
        "#### Many small files in one folder",
        "",
        "Every set lies in one folder, `data/`, of its client. Update: into an empty folder, "
        "emptied and `sync`ed before each run (not timed). Checks: of the folder the last "
        "`tavoki-patch update` left, page cache warm; the normal check also with the local "
        "index cache warm. Medians of the interleaved rounds.",
        "",
    ] + [f"- {r.titulo}: {r.archivos:,} files, {r.bytes / MIB:.1f} MiB, {r.tamano_min:,} B to "
         f"{r.tamano_max / 1024:.1f} KiB a file" for r in resultados] + [
        "",
        "Update into an empty folder, wall time:",
        "",
        tabla_update(resultados),
        "",
        "Update, CPU (user+sys, children included) and what nginx saw:",
        "",
        tabla_cpu(resultados),
        "",
        "Normal check, wall time:",
        "",
        tabla_normal(resultados),
        "",
        "Forced check, wall time:",
        "",
        tabla_forzada(resultados),
        "",
        "Time per file, generated sets:",
        "",
    ] + seccion_por_archivo([r for r in resultados if r.plano]) + [
        "aria2c calls `fsync` on every file it finishes (no option turns that off): with "
        "thousands of files that, not its network code, sets its time.",
        "",
        tabla(["row", "command"], [[k, f"`{v}`"] for k, v in ordenes.items()]),
        "",
    ]
