"""Los datos medidos: clientes sintéticos generados, publicados y servidos, y sus listas."""

import copy
import json
import os
import shutil
import subprocess

from medicion import programa, servidor
from medicion.entorno import BENCH, MIB, PYTHON, aviso, ejecutar


class Conjunto:
    """Un cliente sintético, su árbol publicado y el nginx que lo sirve."""

    def __init__(self, trabajo, nombre, archivos, mib, semilla, plano=False):
        self.nombre = nombre
        self.titulo = f"generated {archivos:,}" if plano else nombre  # cómo lo nombra el informe
        self.archivos = archivos
        self.base = os.path.join(trabajo, nombre)
        self.cliente = os.path.join(self.base, "cliente")
        self.arbol = os.path.join(self.base, "arbol")
        self.estado = os.path.join(self.base, "servidor")
        self.listas = os.path.join(self.base, "listas")
        self.hecho = os.path.join(self.base, "hecho")
        self.parametros = f"files={archivos} mib={mib} seed={semilla}" + (" flat" if plano else "")
        self.mib = mib
        self.semilla = semilla
        self.plano = plano
        self.url = None
        self.ca = None

    def preparar(self, tavoki):
        if os.path.exists(self.hecho) and open(self.hecho).read() == self.parametros:
            return
        aviso(f"generating {self.nombre} ({self.parametros})")
        for carpeta in (self.cliente, self.arbol, self.listas):
            shutil.rmtree(carpeta, ignore_errors=True)
        if os.path.exists(self.hecho):
            os.remove(self.hecho)
        self.generar()
        programa.publicar(tavoki, self.cliente, self.arbol)
        self.escribir_listas()
        with open(self.hecho, "w") as f:
            f.write(self.parametros)

    def generar(self):
        ejecutar([PYTHON, os.path.join(BENCH, "generar_cliente.py"), "--seed", str(self.semilla),
                  "--files", str(self.archivos), "--total-mib", str(self.mib), self.cliente]
                 + (["--flat"] if self.plano else []))

    def en(self, carpeta):
        """El mismo conjunto con su cliente en `carpeta` (la que dejó una actualización): las
        comprobaciones miden esa carpeta con las listas y el servidor de éste."""
        vista = copy.copy(self)
        vista.cliente = carpeta
        return vista

    def manifiesto(self):
        with open(os.path.join(self.arbol, "manifest.json"), "rb") as f:
            return json.load(f)

    def escribir_listas(self):
        os.makedirs(self.listas, exist_ok=True)
        archivos = self.manifiesto()["files"]
        with open(self.lista("rutas"), "w", encoding="utf-8") as f:
            f.writelines(a["path"] + "\n" for a in archivos)
        with open(self.lista("rutas0"), "wb") as f:
            f.write(b"".join(a["path"].encode() + b"\0" for a in archivos))
        with open(self.lista("sumas"), "w", encoding="utf-8") as f:
            f.writelines(f"{a['sha256']}  {a['path']}\n" for a in archivos)

    def lista(self, nombre):
        return os.path.join(self.listas, nombre)

    def servir(self):
        self.url, self.ca = servidor.iniciar(self.arbol, self.estado)

    def parar(self):
        if self.url:
            servidor.parar(self.estado)
            self.url = None

    def registro(self):
        return servidor.registro(self.estado)


def calentar(conjunto):
    # Todo el cliente a la caché de páginas: las medidas de CPU no deben pagar el disco.
    ejecutar(["xargs", "-0", "-a", conjunto.lista("rutas0"), "cat"], cwd=conjunto.cliente,
             stdout=subprocess.DEVNULL)


def cliente_de_un_archivo(trabajo, tavoki, mib):
    """Un cliente con un solo paquete aleatorio de `mib` MiB, publicado; devuelve su carpeta
    base y su árbol. Se genera una vez y se reutiliza."""
    base = os.path.join(trabajo, f"uno-{mib}")
    fuente = os.path.join(base, "fuente")
    arbol = os.path.join(base, "arbol")
    hecho = os.path.join(base, "hecho")
    if not os.path.exists(hecho):
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(os.path.join(fuente, "data"))
        with open(os.path.join(fuente, "data", "pack.grf"), "wb") as f:
            for _ in range(mib):
                f.write(os.urandom(MIB))
        programa.publicar(tavoki, fuente, arbol)
        open(hecho, "w").close()
    return base, arbol
