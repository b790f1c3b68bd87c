"""Procesos de tavoki-patch a la vez: se lanzan juntos y se recogen con wait4, que da el tiempo
de CPU y la memoria máxima de cada uno."""

import os
import re
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass, field

ESPERA = 0.02
# La memoria máxima de un hijo de Python incluye la del propio Python antes del exec: GNU time
# (bench/setup lo instala) la mide desde un proceso pequeño. Sin él no se da.
GNU_TIME = "/usr/bin/time"


@dataclass
class Ejecucion:
    carpeta: str
    accion: str
    codigo: int = -1
    segundos: float = 0.0
    cpu: float = 0.0  # usuario + sistema
    rss_kib: int | None = None
    salida: str = ""
    errores: str = ""
    cortada: bool = False  # seguía viva al agotarse el plazo

    @property
    def al_dia(self):
        return self.codigo == 0 and "Up to date" in self.salida


@dataclass
class _EnMarcha:
    ejecucion: Ejecucion
    proceso: subprocess.Popen
    inicio: float
    salida: object = field(repr=False)
    errores: object = field(repr=False)
    memoria: str | None = None  # archivo donde GNU time escribe la memoria máxima


def lanzar(patch, accion, carpetas, red):
    """Un `tavoki-patch ACCION CARPETA` por carpeta, todos a la vez."""
    en_marcha = []
    con_time = os.access(GNU_TIME, os.X_OK)
    for carpeta in carpetas:
        salida, errores = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        orden = [patch, accion, carpeta, *red]
        memoria = None
        if con_time:
            descriptor, memoria = tempfile.mkstemp(prefix="tavoki-rss-")
            os.close(descriptor)
            orden = [GNU_TIME, "-f", "%M", "-o", memoria, *orden]
        # Grupo propio: al agotarse el plazo se mata también lo que GNU time lanzó.
        proceso = subprocess.Popen(orden, stdin=subprocess.DEVNULL, stdout=salida,
                                   stderr=errores, start_new_session=True)
        en_marcha.append(_EnMarcha(Ejecucion(carpeta, accion), proceso, time.monotonic(),
                                   salida, errores, memoria))
    return en_marcha


def esperar(en_marcha, hasta, mientras=None):
    """Recoge cada proceso al acabar (con su uso de recursos); `mientras()` se llama en cada
    vuelta. Lo que siga vivo en el instante `hasta` (monotónico) se mata y queda cortado."""
    pendientes = list(en_marcha)
    while pendientes:
        for actual in list(pendientes):
            pid, estado, uso = os.wait4(actual.proceso.pid, os.WNOHANG)
            if pid == 0:
                continue
            _cerrar(actual, estado, uso)
            pendientes.remove(actual)
        if mientras:
            mientras()
        if pendientes and time.monotonic() > hasta:
            for actual in pendientes:
                os.killpg(actual.proceso.pid, signal.SIGKILL)
                _, estado, uso = os.wait4(actual.proceso.pid, 0)
                actual.ejecucion.cortada = True
                _cerrar(actual, estado, uso)
            pendientes = []
        if pendientes:
            time.sleep(ESPERA)
    return [actual.ejecucion for actual in en_marcha]


def _cerrar(actual, estado, uso):
    ejecucion = actual.ejecucion
    ejecucion.segundos = time.monotonic() - actual.inicio
    ejecucion.codigo = os.waitstatus_to_exitcode(estado)
    actual.proceso.returncode = ejecucion.codigo  # ya recogido: Popen no debe esperarlo
    ejecucion.cpu = uso.ru_utime + uso.ru_stime
    if actual.memoria:
        with open(actual.memoria) as archivo:
            ultima = (archivo.read().strip().splitlines() or [""])[-1]
        os.remove(actual.memoria)
        ejecucion.rss_kib = int(ultima) if ultima.isdigit() else None
    for archivo, campo in ((actual.salida, "salida"), (actual.errores, "errores")):
        archivo.seek(0)
        setattr(ejecucion, campo, archivo.read().decode(errors="replace"))
        archivo.close()


# Las clases de fallo que ve un jugador, por el texto del motor.
CLASES = [
    ("digest mismatch", re.compile(r"checksum mismatch")),
    ("new patch published", re.compile(r"new patch was published during the update")),
    ("disk full", re.compile(r"not enough free disk space")),
    ("signature refused", re.compile(r"not signed by the game's publisher")),
    ("not found (404)", re.compile(r"\b404\b")),
    ("server error (5xx)", re.compile(r"\b5\d\d\b")),
    ("network", re.compile(r"(?i)reach|timed? ?out|connection|resolve")),
]


def clase_de(mensaje):
    return next((nombre for nombre, patron in CLASES if patron.search(mensaje)), "other")


def fallos(ejecucion):
    """[(clase, mensaje)] de una ejecución: uno por archivo no actualizado, o el de la
    comprobación que no pudo hacerse."""
    if ejecucion.cortada:
        return [("killed at the time limit", f"{ejecucion.accion} still running")]
    if ejecucion.codigo == 0:
        return []
    # `update` lista cada archivo fallido como "  ruta: mensaje".
    por_archivo = [linea.strip() for linea in ejecucion.salida.splitlines()
                   if linea.startswith("  ") and ": " in linea]
    mensajes = por_archivo or [ejecucion.errores.strip() or ejecucion.salida.strip()]
    return [(clase_de(mensaje), mensaje) for mensaje in mensajes]
