"""El informe markdown de una pasada: la cabecera (máquina, carga, cliente) y las secciones."""

from medicion.entorno import MIB
from medicion.informe_actualizacion import seccion_actualizacion
from medicion.informe_comprobacion import seccion_forzada, seccion_memoria, seccion_normal
from medicion.informe_muchos import seccion_muchos
from medicion.maquina import maquina
from medicion.rondas import mediana


def cabecera_pasada(modo, args, cargas, inicio, fin):
    """La orden, la máquina y la carga de la pasada."""
    return (
        [f"### Run: `bench/correr --{modo} --rounds {args.rounds}`, {inicio:%Y-%m-%d %H:%M} UTC", ""]
        + [f"- {linea}" for linea in maquina(args.tavoki)]
        + [f"- load average (1 min) at start {cargas[0]:.2f}, at end {cargas[1]:.2f}; "
           f"median over the timed runs {mediana(cargas[2]):.2f} (min {min(cargas[2]):.2f}, "
           f"max {max(cargas[2]):.2f}); duration {(fin - inicio).total_seconds() / 60:.1f} min"]
    )


def cabecera(modo, args, c, cargas, inicio, fin):
    archivos = c.manifiesto()["files"]
    bytes_cliente = sum(a["size"] for a in archivos)
    return cabecera_pasada(modo, args, cargas, inicio, fin) + [
        f"- client: {c.archivos} files, {bytes_cliente / MIB:.1f} MiB "
        f"(largest {max(a['size'] for a in archivos) / MIB:.1f} MiB), seed {c.semilla}; "
        f"medians of {args.rounds} interleaved rounds",
        ""]


def informe(modo, args, c, forzada, normal, update, memoria, rss_v, cargas, inicio, fin):
    bytes_cliente = sum(a["size"] for a in c.manifiesto()["files"])
    partes = (cabecera(modo, args, c, cargas, inicio, fin)
              + seccion_forzada(forzada, bytes_cliente)
              + seccion_normal(normal)
              + seccion_memoria(rss_v)
              + seccion_actualizacion(update, memoria))
    return "\n".join(partes) + "\n"


def informe_muchos_archivos(modo, args, resultados, cargas, inicio, fin):
    """El informe de `--small-files`: la cabecera y la etapa de muchos archivos pequeños."""
    partes = (cabecera_pasada(modo, args, cargas, inicio, fin)
              + [f"- medians of {args.rounds} interleaved rounds", ""]
              + seccion_muchos(resultados))
    return "\n".join(partes) + "\n"
