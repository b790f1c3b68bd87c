#!/usr/bin/env python3
"""Techo de lectura: lee cada archivo listado con un único búfer de 1 MiB, sin calcular nada.

    leer_bucle.py CARPETA RUTAS0     (RUTAS0: rutas relativas separadas por NUL)
"""
import os
import sys

TROZO = 1 << 20


def main():
    carpeta, lista = sys.argv[1], sys.argv[2]
    bufer = bytearray(TROZO)
    vista = memoryview(bufer)
    with open(lista, "rb") as f:
        rutas = f.read().split(b"\0")
    base = os.fsencode(carpeta)
    for ruta in rutas:
        if not ruta:
            continue
        with open(os.path.join(base, ruta), "rb", buffering=0) as archivo:
            while archivo.readinto(vista):
                pass


if __name__ == "__main__":
    main()
