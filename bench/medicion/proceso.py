"""Medida de un proceso bajo GNU time: reloj, CPU y memoria máxima."""

import dataclasses
import os
import shlex
import subprocess
import tempfile
import time


@dataclasses.dataclass
class Medida:
    reloj: float
    cpu: float
    rss_kib: int
    # Las rondas y la actualización los rellenan después de medir.
    carga: float = 0.0
    conexiones: int = 0
    peticiones: int = 0


def medir(orden, cwd=None, salida=None):
    """Ejecuta `orden` bajo GNU time: reloj (monotónico, aquí), CPU usuario+sistema del
    proceso y de los hijos que esperó, y memoria máxima del mayor de ellos (no la suma).
    GNU time hace de padre pequeño: la memoria de un hijo de este Python empezaría con la
    de Python (fork) y la cifra no valdría."""
    destino = open(salida, "wb") if salida else subprocess.DEVNULL
    errores = tempfile.TemporaryFile()
    cuentas = tempfile.NamedTemporaryFile(prefix="tavoki-bench-time-", delete=False)
    cuentas.close()
    try:
        inicio = time.monotonic()
        codigo = subprocess.call(["/usr/bin/time", "-f", "%M %U %S", "-o", cuentas.name] + list(orden),
                                 cwd=cwd, stdout=destino, stderr=errores, stdin=subprocess.DEVNULL)
        reloj = time.monotonic() - inicio
        errores.seek(0)
        error = errores.read().decode(errors="replace")
        with open(cuentas.name) as f:
            ultima = f.read().strip().splitlines()[-1]
    finally:
        errores.close()
        os.unlink(cuentas.name)
        if salida:
            destino.close()
    if codigo != 0:
        raise RuntimeError(f"{orden_texto(orden)} -> exit {codigo}\n{error[-2000:]}")
    rss, usuario, sistema = ultima.split()
    return Medida(reloj, float(usuario) + float(sistema), int(rss))


def orden_texto(orden):
    return " ".join(shlex.quote(str(p)) for p in orden)
