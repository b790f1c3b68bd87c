"""El programa medido: su construcción Release y las órdenes con que lo llama el banco."""

import os
import shutil
import subprocess

from medicion.entorno import REPO, ejecutar


def construir():
    carpeta = os.path.join(REPO, "build-bench")
    ejecutar(["cmake", "-S", REPO, "-B", carpeta, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
              "-DTAVOKI_LAUNCHER=OFF", "-DTAVOKI_TESTS=OFF"], stdout=subprocess.DEVNULL)
    ejecutar(["cmake", "--build", carpeta, "--target", "tavoki-patch"], stdout=subprocess.DEVNULL)
    return os.path.join(carpeta, "tavoki-patch")


def publicar(tavoki, fuente, arbol):
    # Fecha fija: el mismo cliente publica siempre el mismo árbol. publish vuelca a disco
    # (fsync) cada archivo; los datos del banco no lo necesitan, y con 50.000 archivos eso
    # son minutos: eatmydata (bench/setup) anula esos volcados cuando está.
    sin_volcados = ["eatmydata"] if shutil.which("eatmydata") else []
    ejecutar(sin_volcados + [tavoki, "publish", fuente, arbol, "--generated", "2024-01-01T00:00:00Z"],
             stdout=subprocess.DEVNULL)


def orden(tavoki, accion, carpeta, url, ca, *extra):
    """`tavoki-patch ACCION CARPETA [extra] --json` contra el servidor de prueba."""
    return [tavoki, accion, carpeta, *extra, "--json", "--server", url, "--ca", ca]
