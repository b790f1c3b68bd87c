"""nginx a través de scripts/servidor-parches: arranque en un puerto libre, parada y su registro."""

import os
import re
import socket
import subprocess

from medicion.entorno import SERVIDOR


def puerto_libre():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def iniciar(arbol, estado):
    """Sirve `arbol` por HTTPS; devuelve (URL del parche, certificado raíz)."""
    puerto = puerto_libre()
    salida = subprocess.run([SERVIDOR, "start", arbol, estado, str(puerto)],
                            check=True, capture_output=True, text=True)
    return f"https://localhost:{puerto}/patch", salida.stdout.strip().splitlines()[-1]


def parar(estado):
    subprocess.run([SERVIDOR, "stop", estado], check=False)


def registro(estado):
    return os.path.join(estado, "access.log")


def tamano(ruta):
    return os.path.getsize(ruta) if os.path.exists(ruta) else 0


def conexiones_desde(registro, desde):
    """Conexiones distintas (cada una, un saludo TLS) y peticiones del registro desde el byte
    `desde`."""
    with open(registro, "rb") as f:
        f.seek(desde)
        lineas = f.read().decode(errors="replace").splitlines()
    conexiones = {m.group(1) for linea in lineas if (m := re.search(r" conn=(\d+) ", linea))}
    return len(conexiones), len(lineas)
