"""Dónde están las piezas que usa el banco, las unidades y el aviso por la salida de errores."""

import os
import subprocess
import sys

BENCH = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REPO = os.path.dirname(BENCH)
PARES = os.path.join(BENCH, "pares")
SERVIDOR = os.path.join(REPO, "scripts", "servidor-parches")
PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable
MIB = 1 << 20
GIB = 1 << 30


def aviso(*partes):
    print("correr:", *partes, file=sys.stderr, flush=True)


def ejecutar(orden, **kw):
    return subprocess.run(orden, check=True, **kw)
