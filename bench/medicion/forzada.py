"""Comprobación forzada con la caché de páginas caliente: tavoki-patch frente a los que hashean
todo, más las filas de sólo lectura y el techo de SHA-256 de la máquina."""

import os
import re
import subprocess

from medicion import programa
from medicion.datos import calentar
from medicion.entorno import MIB, PARES, PYTHON, aviso
from medicion.proceso import medir
from medicion.rondas import mediana, rondas_intercaladas
from medicion.verificacion import dgst_correcto, plan_al_dia


# Los nombres de fila de los pares que también usa la etapa de muchos archivos pequeños.
PYTHON_HASHLIB = "python hashlib, 1 MiB reads"
SHA256SUM = "sha256sum -c"


def velocidad_sha256():
    """MB/s (10^6) de SHA-256 en memoria con bloques de 1 MiB (openssl speed, EVP)."""
    salida = subprocess.run(["openssl", "speed", "-evp", "sha256", "-bytes", str(MIB),
                             "-seconds", "2"], capture_output=True, text=True, check=True).stdout
    for linea in salida.splitlines():
        m = re.match(r"sha256\s+([\d.]+)k", linea.strip())
        if m:
            return float(m.group(1)) * 1000 / 1e6
    raise RuntimeError("openssl speed: no sha256 line\n" + salida)


def participantes_forzada(c, tavoki):
    """Los que hashean todo el cliente (tavoki-patch primero, luego los pares) y las dos filas
    de sólo lectura; con sus órdenes como las lee la tabla."""
    manifiesto = c.manifiesto()
    salida_t = os.path.join(c.listas, "..", "plan-forzado.json")
    salida_o = os.path.join(c.listas, "..", "dgst.txt")

    def tavoki_forzada():
        m = medir(programa.orden(tavoki, "check", c.cliente, c.url, c.ca, "--force"), salida=salida_t)
        plan_al_dia(salida_t, c.archivos)
        return m

    def openssl_dgst():
        m = medir(["xargs", "-0", "-a", c.lista("rutas0"), "openssl", "dgst", "-sha256"],
                  cwd=c.cliente, salida=salida_o)
        dgst_correcto(salida_o, manifiesto)
        return m

    participantes = [
        ("tavoki-patch check --force", tavoki_forzada),
        ("openssl dgst -sha256 (xargs)", openssl_dgst),
        (PYTHON_HASHLIB,
         lambda: medir([PYTHON, os.path.join(PARES, "sha256_bucle.py"), c.cliente, c.lista("sumas")])),
        (SHA256SUM, lambda: medir(["sha256sum", "--quiet", "-c", c.lista("sumas")], cwd=c.cliente)),
        ("read only: cat (xargs) > /dev/null",
         lambda: medir(["xargs", "-0", "-a", c.lista("rutas0"), "cat"], cwd=c.cliente)),
        ("read only: one 1 MiB buffer (python readinto)",
         lambda: medir([PYTHON, os.path.join(PARES, "leer_bucle.py"), c.cliente, c.lista("rutas0")])),
    ]
    ordenes = {
        participantes[0][0]: "tavoki-patch check CLIENT --force --json --server URL --ca raiz.pem",
        participantes[1][0]: "xargs -0 -a paths0 openssl dgst -sha256   (in CLIENT)",
        participantes[2][0]: "python3 bench/pares/sha256_bucle.py CLIENT sums",
        participantes[3][0]: "sha256sum --quiet -c sums   (in CLIENT)",
        participantes[4][0]: "xargs -0 -a paths0 cat > /dev/null   (in CLIENT)",
        participantes[5][0]: "python3 bench/pares/leer_bucle.py CLIENT paths0",
    }
    return participantes, ordenes


def bench_forzada(c, tavoki, rondas):
    calentar(c)
    participantes, ordenes = participantes_forzada(c, tavoki)
    aviso("forced check (warm cache)")
    resultados = rondas_intercaladas(rondas, participantes)
    velocidades = []
    for _ in range(3):
        velocidades.append(velocidad_sha256())
    return resultados, ordenes, mediana(velocidades)
