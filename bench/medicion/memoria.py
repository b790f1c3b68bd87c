"""Memoria máxima de tavoki-patch: una comprobación del cliente y un cliente de un solo archivo
grande, para ver si crece con el tamaño de un archivo."""

import os
import re
import shutil
import subprocess

from medicion import programa, servidor
from medicion.datos import cliente_de_un_archivo
from medicion.proceso import medir


def rss_time_v(orden):
    """Memoria máxima según `GNU time -v`, tal cual la pide la medida."""
    salida = subprocess.run(["/usr/bin/time", "-v"] + orden, capture_output=True, text=True, check=True)
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", salida.stderr)
    return int(m.group(1))


def bench_memoria_check(c, tavoki):
    """KiB máximos de una comprobación normal (índice caliente) y de una forzada del cliente."""
    return {
        "normal (cache warm)": rss_time_v(programa.orden(tavoki, "check", c.cliente, c.url, c.ca)),
        "--force": rss_time_v(programa.orden(tavoki, "check", c.cliente, c.url, c.ca, "--force")),
    }


def bench_memoria(trabajo, tavoki, tamanos_mib):
    """Memoria máxima de update y check --force con un solo archivo grande de cada tamaño."""
    filas = []
    for mib in tamanos_mib:
        base, arbol = cliente_de_un_archivo(trabajo, tavoki, mib)
        estado = os.path.join(base, "servidor")
        url, ca = servidor.iniciar(arbol, estado)
        try:
            destino = os.path.join(base, "destino")
            shutil.rmtree(destino, ignore_errors=True)
            os.makedirs(destino)
            u = medir(programa.orden(tavoki, "update", destino, url, ca))
            f = medir(programa.orden(tavoki, "check", destino, url, ca, "--force"))
            filas.append((mib, u.rss_kib, f.rss_kib))
            shutil.rmtree(destino, ignore_errors=True)
        finally:
            servidor.parar(estado)
    return filas
