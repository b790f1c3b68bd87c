"""El origen (scripts/servidor-parches) y la capa de caché (scripts/capa-cache) en puertos
libres del bucle local, y lo que cuentan sus registros de acceso."""

import os
import re
import subprocess
import sys
from dataclasses import dataclass

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
import puertos  # noqa: E402

SERVIDOR_PARCHES = os.path.join(REPO, "scripts", "servidor-parches")
CAPA_CACHE = os.path.join(REPO, "scripts", "capa-cache")
# Lejos de 8443/8444 (demo y extremo a extremo); el siguiente libre si está tomado.
PRIMER_PUERTO = 8470
TRAMO = 200
# Registro de los dos guiones: petición, estado, bytes del cuerpo y, en la caché, su estado.
LINEA = re.compile(r'"(?P<peticion>[^"]*)" (?P<estado>\d{3}) (?P<bytes>\d+) '
                   r'(?:cache=(?P<cache>\S+))?')


@dataclass
class Peticion:
    camino: str
    estado: int
    bytes: int
    cache: str  # "" en el origen; HIT, MISS, EXPIRED, REVALIDATED... en la caché


def puerto_libre(evitar):
    for puerto in range(PRIMER_PUERTO, PRIMER_PUERTO + TRAMO):
        if puerto not in evitar and puertos.impedimento(puerto) is None:
            return puerto
    return puertos.del_sistema()


class Servidor:
    """Un nginx arrancado por uno de los dos guiones, con su carpeta de estado."""

    usados = set()

    def __init__(self, guion, argumentos, estado, extra=""):
        self.guion = guion
        self.estado = os.path.abspath(estado)
        os.makedirs(self.estado, exist_ok=True)
        with open(os.path.join(self.estado, "extra.conf"), "w") as archivo:
            archivo.write(extra)
        # Otro programa puede tomar el puerto entre la búsqueda y el arranque: el siguiente.
        ultimo = ""
        for _ in range(5):
            self.puerto = puerto_libre(Servidor.usados)
            Servidor.usados.add(self.puerto)
            hecho = subprocess.run([guion, "start", *argumentos, self.estado, str(self.puerto)],
                                   capture_output=True, text=True, timeout=60)
            if hecho.returncode == 0:
                self.raiz = hecho.stdout.strip()
                return
            ultimo = hecho.stderr.strip()
            if "is taken" not in ultimo:
                break
        raise RuntimeError(f"{os.path.basename(guion)} did not start: {ultimo}")

    @property
    def url(self):
        return f"https://localhost:{self.puerto}/patch"

    def parar(self):
        subprocess.run([self.guion, "stop", self.estado], capture_output=True, timeout=60)

    def recargar(self, extra):
        with open(os.path.join(self.estado, "extra.conf"), "w") as archivo:
            archivo.write(extra)
        subprocess.run([self.guion, "reload", self.estado], check=True, capture_output=True,
                       timeout=60)

    def marca(self):
        """Posición actual del registro: peticiones(marca) da sólo lo que venga después."""
        try:
            return os.path.getsize(os.path.join(self.estado, "access.log"))
        except FileNotFoundError:
            return 0

    def peticiones(self, desde=0):
        with open(os.path.join(self.estado, "access.log"), "rb") as archivo:
            archivo.seek(desde)
            lineas = archivo.read().decode(errors="replace").splitlines()
        resultado = []
        for linea in lineas:
            hallado = LINEA.search(linea)
            if hallado:
                partes = hallado["peticion"].split(" ")
                resultado.append(Peticion(partes[1] if len(partes) > 1 else "",
                                          int(hallado["estado"]), int(hallado["bytes"]),
                                          hallado["cache"] or ""))
        return resultado


def origen(arbol, estado, extra=""):
    return Servidor(SERVIDOR_PARCHES, [arbol], estado, extra)


def capa_cache(servidor_origen, estado, extra=""):
    return Servidor(CAPA_CACHE, [servidor_origen.url, servidor_origen.raiz], estado, extra)
