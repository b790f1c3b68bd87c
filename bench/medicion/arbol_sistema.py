"""Un conjunto de archivos reales de esta máquina (por omisión /usr/share/man/man1), copiado a
data/ del cliente sin los nombres que el lanzador no podría instalar en Windows."""

import os
import shutil

from medicion.datos import Conjunto
from medicion.entorno import MIB

# Lo que Windows no admite en un nombre; publish los rechazará, y el lanzador no los escribe.
PROHIBIDOS = set('<>:"\\|?*')
RESERVADOS = {"CON", "PRN", "AUX", "NUL"} | {f"{p}{i}" for p in ("COM", "LPT") for i in range(1, 10)}


def cabe_en_windows(nombre):
    if any(c in PROHIBIDOS or ord(c) < 32 for c in nombre) or nombre.endswith((".", " ")):
        return False
    try:
        nombre.encode("utf-8")  # un nombre que no es UTF-8 llega con sustitutos sueltos
    except UnicodeEncodeError:
        return False
    return nombre.split(".")[0].upper() not in RESERVADOS


def elegidos(fuente):
    """(ruta relativa, tamaño) de los archivos de `fuente` (enlaces seguidos) que se copian:
    con nombres que caben en Windows, sin dos que sólo difieran en mayúsculas, sin `.part`
    (publish no los publica). Devuelve también cuántos se saltaron."""
    lista, vistos, saltados = [], set(), 0
    for raiz, carpetas, archivos in os.walk(fuente):
        carpetas[:] = sorted(c for c in carpetas if cabe_en_windows(c))
        for nombre in sorted(archivos):
            ruta = os.path.join(raiz, nombre)
            relativa = os.path.relpath(ruta, fuente)
            if (not cabe_en_windows(nombre) or nombre.endswith(".part")
                    or relativa.lower() in vistos or not os.path.isfile(ruta)):
                saltados += 1
                continue
            vistos.add(relativa.lower())
            lista.append((relativa, os.path.getsize(ruta)))
    return lista, saltados


class ConjuntoSistema(Conjunto):
    """Un árbol real del sistema en data/ del cliente; se copia otra vez si cambió su lista."""

    def __init__(self, trabajo, fuente):
        self.fuente = os.path.abspath(fuente)
        self.elegidos, self.saltados = elegidos(self.fuente)
        total = sum(t for _, t in self.elegidos)
        super().__init__(trabajo, "sistema-" + os.path.basename(self.fuente.rstrip("/")),
                         len(self.elegidos), total / MIB, 0)
        self.parametros = f"tree={self.fuente} files={self.archivos} bytes={total}"
        self.titulo = self.fuente

    def generar(self):
        for relativa, _ in self.elegidos:
            destino = os.path.join(self.cliente, "data", relativa)
            os.makedirs(os.path.dirname(destino), exist_ok=True)
            shutil.copyfile(os.path.join(self.fuente, relativa), destino)
