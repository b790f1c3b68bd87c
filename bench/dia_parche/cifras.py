"""Las cifras de una jornada: tiempos, recursos de los clientes, fallos por clase y lo que
cuentan los registros del origen y de la caché."""

import collections
import math

from dia_parche import clientes


def percentil(valores, p):
    """Rango más cercano: el valor bajo el que queda el p % de la lista."""
    if not valores:
        return float("nan")
    ordenados = sorted(valores)
    return ordenados[max(0, math.ceil(p / 100 * len(ordenados)) - 1)]


def ejecuciones(jornada):
    return [e for r in jornada.rondas for e in r.comprobaciones + r.actualizaciones]


def fallos_por_clase(lista):
    """{clase: (cuántos, un mensaje de ejemplo)} en el orden en que aparecen."""
    cuenta, ejemplo = collections.Counter(), {}
    for ejecucion in lista:
        for clase, mensaje in clientes.fallos(ejecucion):
            cuenta[clase] += 1
            ejemplo.setdefault(clase, mensaje)
    return {clase: (cuenta[clase], ejemplo[clase]) for clase in ejemplo}


def trafico(peticiones):
    """Peticiones y bytes de cuerpo, y cuántas por estado HTTP y por estado de la caché."""
    return {
        "peticiones": len(peticiones),
        "bytes": sum(p.bytes for p in peticiones),
        "estados": collections.Counter(p.estado for p in peticiones),
        "cache": collections.Counter(p.cache for p in peticiones if p.cache),
    }


def afectados_por_digest(ronda):
    """Las actualizaciones de la ronda con algún archivo rechazado por su digest."""
    return [e for e in ronda.actualizaciones
            if any(clase == "digest mismatch" for clase, _ in clientes.fallos(e))]


def rechazos_por_cliente(ronda):
    """{archivos rechazados por su digest: cuántos clientes}."""
    return collections.Counter(
        sum(1 for clase, _ in clientes.fallos(e) if clase == "digest mismatch")
        for e in afectados_por_digest(ronda))
