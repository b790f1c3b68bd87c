#!/usr/bin/env python3
"""Par de la comprobación forzada: hashlib con lecturas de 1 MiB, un archivo tras otro.

    sha256_bucle.py CARPETA SUMAS     (SUMAS en el formato de sha256sum: "HEX  ruta")

Sale con 1 si algún digest no coincide, como `sha256sum -c`.
"""
import hashlib
import os
import sys

TROZO = 1 << 20


def main():
    carpeta, sumas = sys.argv[1], sys.argv[2]
    malos = 0
    with open(sumas, "rb") as lista:
        for linea in lista:
            esperado, ruta = linea.rstrip(b"\n").split(b"  ", 1)
            digest = hashlib.sha256()
            with open(os.path.join(carpeta.encode(), ruta), "rb") as archivo:
                while trozo := archivo.read(TROZO):
                    digest.update(trozo)
            if digest.hexdigest().encode() != esperado:
                malos += 1
    sys.exit(1 if malos else 0)


if __name__ == "__main__":
    main()
