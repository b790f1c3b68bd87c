#!/usr/bin/env python3
"""Par de la comprobación normal: os.stat de cada ruta listada y el recorrido de las
carpetas vigiladas buscando archivos no listados; lo mínimo que hace cualquier comprobación
que se fía de tamaño y fecha.

    estado_bucle.py CARPETA RUTAS     (RUTAS: una ruta relativa por línea)
"""
import os
import sys

VIGILADAS = ("data", "System", "SystemEN")


def main():
    carpeta, lista = sys.argv[1], sys.argv[2]
    with open(lista, encoding="utf-8") as archivo:
        rutas = archivo.read().splitlines()
    estados = {}
    for ruta in rutas:
        try:
            datos = os.stat(os.path.join(carpeta, ruta))
        except OSError:
            continue
        estados[ruta] = (datos.st_size, datos.st_mtime_ns)
    listados = set(rutas)
    sobrantes = []
    for sub in VIGILADAS:
        raiz_sub = os.path.join(carpeta, sub)
        quitar = len(carpeta) + 1
        for raiz, _, archivos in os.walk(raiz_sub, followlinks=True):
            for nombre in archivos:
                relativa = os.path.join(raiz, nombre)[quitar:]
                if relativa not in listados and not relativa.endswith(".part"):
                    sobrantes.append(relativa)
    sobrantes.sort()
    if len(estados) != len(rutas):
        sys.exit(f"estado_bucle: {len(rutas) - len(estados)} listed files missing")


if __name__ == "__main__":
    main()
