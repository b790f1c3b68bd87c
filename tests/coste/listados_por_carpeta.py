#!/usr/bin/env python3
"""Una actualización de muchos archivos en una sola carpeta, contra nginx real, bajo strace.

  listados_por_carpeta.py --patch BIN --servidor SCRIPT

Cuenta las veces que tavoki-patch abre la carpeta de los archivos (para listarla o para
resolver nombres en ella) durante `update` de una carpeta vacía, con n y con 4n archivos en
ella. Una apertura por descarga hacía que una carpeta de n archivos costara n² nombres leídos;
el número de aperturas no debe crecer con n. La carpeta queda además exacta.
"""
import argparse
import hashlib
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile


def puerto_libre():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def fallo(texto):
    print("FAIL: " + texto, file=sys.stderr)
    sys.exit(1)


def origen_plano(raiz, n, semilla):
    """n archivos de 1 a 4 KiB en data/, como un paquete de recursos pequeños."""
    azar = random.Random(semilla)
    carpeta = os.path.join(raiz, "data")
    os.makedirs(carpeta)
    digests = {}
    for i in range(n):
        datos = azar.randbytes(azar.randint(1024, 4096))
        nombre = f"recurso_{i:05d}.bin"
        with open(os.path.join(carpeta, nombre), "wb") as f:
            f.write(datos)
        digests["data/" + nombre] = hashlib.sha256(datos).hexdigest()
    return digests


def aperturas_de_carpeta(args, trabajo, n):
    """Las aperturas de <cliente>/data durante un update de n archivos, y la carpeta exacta."""
    origen, arbol = os.path.join(trabajo, f"origen{n}"), os.path.join(trabajo, f"arbol{n}")
    estado, cliente = os.path.join(trabajo, f"srv{n}"), os.path.join(trabajo, f"cliente{n}")
    digests = origen_plano(origen, n, n)
    subprocess.run([args.patch, "publish", origen, arbol], check=True, capture_output=True)
    puerto = puerto_libre()
    r = subprocess.run([args.servidor, "start", arbol, estado, str(puerto)],
                       capture_output=True, text=True)
    if r.returncode != 0:
        fallo("servidor-parches start: " + r.stderr)
    try:
        os.makedirs(cliente)
        traza = os.path.join(trabajo, f"traza{n}")
        # LeakSanitizer no funciona bajo ptrace: en la construcción con ASan se apaga para strace.
        entorno = dict(os.environ)
        entorno["ASAN_OPTIONS"] = (entorno.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        r = subprocess.run(
            ["strace", "-f", "-qq", "-e", "trace=open,openat", "-o", traza, args.patch,
             "update", cliente, "--server", f"https://localhost:{puerto}/patch",
             "--ca", os.path.join(estado, "raiz.pem")],
            capture_output=True, text=True, env=entorno)
        if r.returncode != 0:
            fallo(f"update of {n} files: {r.returncode}\n{r.stdout}{r.stderr}")
    finally:
        subprocess.run([args.servidor, "stop", estado], capture_output=True)
    for relativa, digest in digests.items():
        with open(os.path.join(cliente, relativa), "rb") as f:
            if hashlib.sha256(f.read()).hexdigest() != digest:
                fallo(f"{relativa} differs after the update of {n} files")
    carpeta = re.escape(os.path.join(cliente, "data"))
    forma = re.compile(r'open(at)?\((AT_FDCWD, )?"' + carpeta + r'/?"')
    with open(traza) as f:
        return sum(1 for linea in f if forma.search(linea))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--patch", required=True)
    p.add_argument("--servidor", required=True)
    p.add_argument("-n", type=int, default=150)
    args = p.parse_args()
    if not shutil.which("strace"):
        fallo("strace not found (scripts/setup installs it)")
    trabajo = tempfile.mkdtemp(prefix="tavoki-coste-")
    try:
        pocos = aperturas_de_carpeta(args, trabajo, args.n)
        muchos = aperturas_de_carpeta(args, trabajo, 4 * args.n)
    finally:
        shutil.rmtree(trabajo, ignore_errors=True)
    print(f"folder opens: {pocos} with {args.n} files, {muchos} with {4 * args.n} files")
    if muchos != pocos or muchos > 4:
        fallo("the number of times the folder is opened grows with its files")


if __name__ == "__main__":
    main()
