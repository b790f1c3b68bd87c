#!/usr/bin/env python3
"""Pruebas de extremo a extremo: el lanzador real (TavoKI-Launcher con automatización) bajo
Xvfb, manejado por su propia página con WebKitWebDriver, contra nginx sirviendo por HTTPS un
parche publicado con tavoki-patch. Sin dobles: archivos reales, un juego real que arranca,
la salida real del proceso.

Uso: escenarios.py [--salida DIR] [--compilacion DIR] [--solo 1,3] [--puerto N]
nginx escucha en el puerto 8444, o si está tomado en otro libre que se anuncia; con --puerto,
en ese o en ninguno. El lanzador de prueba se compila para el puerto que quede.
Deja capturas de la página en DIR/pantallas y los registros de cada proceso en DIR/registros.
"""

import argparse
import hashlib
import json
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import conductor  # noqa: E402
import entorno  # noqa: E402
import puertos  # noqa: E402
from conductor import esperar  # noqa: E402

RAIZ = entorno.RAIZ
PUERTO_HABITUAL = 8444  # el de la demo es 8443: pueden convivir
# Descargas a 1 MB/s por conexión: la barra y las cuentas se ven moverse.
LIMITE = "limit_rate 1m;\n"
GRANDE_MIB = 6
ARCHIVO_404 = "SystemEN/textos.dat"

# Estado visible de la página en una sola ida y vuelta.
LEER_PAGINA = """
const $ = (id) => document.getElementById(id);
const avisos = $("avisos");
return {
  titulo: $("titulo").textContent,
  detalle: $("detalle").textContent,
  punto: $("punto").className,
  publicado: $("publicado").textContent,
  principal: $("principal").textContent,
  principal_activo: !$("principal").disabled,
  accion: $("principal").dataset.accion || "",
  reparar_activo: !$("reparar").disabled,
  barra: !$("barra").hidden,
  relleno: $("relleno").style.width,
  archivo: $("archivo").textContent,
  avisos: avisos.hidden ? null : Array.from(avisos.children, (li) => li.textContent),
};
"""


# --- textos esperados, con las mismas reglas que la página ---------------------------------

def redondear(valor, decimales):
    escala = 10 ** decimales
    return f"{math.floor(valor * escala + 0.5) / escala:.{decimales}f}"


def pesos(n):
    if n < 1024:
        return f"{n} B"
    if n < 1048576:
        return redondear(n / 1024, 0) + " KB"
    if n < 1073741824:
        return redondear(n / 1048576, 1) + " MB"
    return redondear(n / 1073741824, 2) + " GB"


def plural(n, palabra):
    return f"{n} {palabra}{'' if n == 1 else 's'}"


# --- utilidades ----------------------------------------------------------------------------

def comprobar(condicion, mensaje):
    if not condicion:
        raise AssertionError(mensaje)


def igual(obtenido, esperado, que):
    if obtenido != esperado:
        raise AssertionError(f"{que}: expected {esperado!r}, got {obtenido!r}")


def sha256(ruta):
    resumen = hashlib.sha256()
    with open(ruta, "rb") as archivo:
        for bloque in iter(lambda: archivo.read(1 << 20), b""):
            resumen.update(bloque)
    return resumen.hexdigest()


def ruta_local(carpeta, ruta):
    return os.path.join(carpeta, *ruta.split("/"))


def nombre_parte(ruta, digest):
    """data/pack.dat -> data/pack.dat.<8 del resumen>.part (nombre sin extensión: dos puntos)."""
    carpeta, nombre = os.path.split(ruta)
    punto = nombre.rfind(".")
    base, extension = (nombre[:punto], nombre[punto + 1:]) if punto > 0 else (nombre, "")
    return os.path.join(carpeta, f"{base}.{extension}.{digest[:8]}.part")


class PuertoNoLibre(Exception):
    """El puerto pedido con --puerto no está libre: se dice en una línea, sin traza."""


def correr(orden, registro, **opciones):
    with open(registro, "ab") as salida:
        resultado = subprocess.run(orden, stdout=salida, stderr=subprocess.STDOUT, **opciones)
    if resultado.returncode != 0:
        with open(registro, errors="replace") as archivo:
            cola = archivo.read()[-4000:]
        raise RuntimeError(f"{' '.join(orden)} failed ({resultado.returncode}):\n{cola}")


class Prueba:
    def __init__(self, opciones):
        self.salida = os.path.abspath(opciones.salida)
        self.compilacion = os.path.abspath(opciones.compilacion)
        self.pantallas = os.path.join(self.salida, "pantallas")
        self.registros = os.path.join(self.salida, "registros")
        self.fuente = os.path.join(self.salida, "fuente")
        self.parche = os.path.join(self.salida, "parche")
        self.clave_privada = os.path.join(self.salida, "clave-privada.pem")
        self.clave_publica = os.path.join(self.salida, "clave-publica.pem")
        self.procesos = entorno.Procesos()
        self.puerto_pedido = opciones.puerto
        self.servidor = entorno.Servidor(self.parche, os.path.join(self.salida, "servidor"), None)
        self.lanzadores = []
        self.display = None

    # --- preparación -----------------------------------------------------------------------

    def preparar(self):
        for carpeta in (self.pantallas, self.registros):
            shutil.rmtree(carpeta, ignore_errors=True)
            os.makedirs(carpeta)
        for nombre in os.listdir(self.salida):
            if nombre.startswith("cliente-"):
                shutil.rmtree(os.path.join(self.salida, nombre))
        registro = os.path.join(self.registros, "preparacion.log")

        # La clave del publicador, hecha con openssl como puede hacerla un operador, se guarda
        # entre ejecuciones: una nueva cambiaría el lanzador y lo recompilaría.
        if not os.path.exists(self.clave_publica):
            correr(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-out",
                    self.clave_privada], registro)
            correr(["openssl", "pkey", "-in", self.clave_privada, "-pubout", "-out",
                    self.clave_publica], registro)
        # El servidor antes que la compilación: su raíz de confianza se incrusta en el lanzador.
        # Uno que quedara de una ejecución matada no debe ocupar el puerto.
        self.servidor.parar()
        os.makedirs(self.parche, exist_ok=True)
        self.arrancar_servidor()
        print(f"e2e: building the automation launcher for {self.servidor.url} in "
              f"{self.compilacion} (log: {os.path.join(self.registros, 'compilacion.log')})",
              flush=True)
        compilacion = os.path.join(self.registros, "compilacion.log")
        correr(self.configuracion_cmake(), compilacion)
        correr(["cmake", "--build", self.compilacion, "--target", "TavoKI-Launcher",
                "TavoKI-Launcher-otra-marca", "tavoki-patch"], compilacion)
        self.ejecutable = os.path.join(self.compilacion, "TavoKI-Launcher")
        self.otro_lanzador = os.path.join(self.compilacion, "TavoKI-Launcher-otra-marca")
        self.tavoki_patch = os.path.join(self.compilacion, "tavoki-patch")

        correr([os.path.join(RAIZ, "scripts", "cliente-ejemplo"), self.fuente,
                "--grande", str(GRANDE_MIB)], registro)
        shutil.rmtree(self.parche)
        correr([self.tavoki_patch, "publish", self.fuente, self.parche, "--sign",
                self.clave_privada], registro)
        with open(os.path.join(self.parche, "manifest.json")) as archivo:
            self.manifiesto = json.load(archivo)
        self.display = entorno.xvfb(self.procesos, os.path.join(self.registros, "xvfb.log"))

    def arrancar_servidor(self):
        """nginx en el puerto pedido o, sin pedido, en el habitual u otro libre."""
        for intento in range(3):
            if self.puerto_pedido is not None:
                motivo = puertos.impedimento(self.puerto_pedido)
                if motivo:
                    raise PuertoNoLibre(f"e2e: {motivo}; pass another --puerto, or leave "
                                        "--puerto out to use a free one")
                self.servidor.puerto = self.puerto_pedido
            else:
                self.servidor.puerto, aviso = puertos.elegir(PUERTO_HABITUAL)
                if aviso:
                    print(f"e2e: {aviso}", flush=True)
            try:
                self.servidor.arrancar(LIMITE)
                return
            except subprocess.CalledProcessError:
                # Otro programa pudo tomarlo entre la elección y el arranque: se elige otra vez.
                if intento == 2 or puertos.impedimento(self.servidor.puerto) is None:
                    raise

    def configuracion_cmake(self):
        # Sólo configuracion.cpp lleva el host: otro puerto recompila ese archivo y enlaza.
        return ["cmake", "-S", RAIZ, "-B", self.compilacion, "-G", "Ninja",
                "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DTAVOKI_AUTOMATION=ON",
                "-DTAVOKI_TESTS=OFF", f"-DTAVOKI_HOST=localhost:{self.servidor.puerto}",
                f"-DTAVOKI_ROOTS={self.servidor.raiz_pem}",
                f"-DTAVOKI_PATCH_KEY={self.clave_publica}"]

    def cliente(self, nombre, copia=True, sin=()):
        """Una carpeta de cliente con el lanzador dentro, como la tiene un jugador."""
        carpeta = os.path.join(self.salida, f"cliente-{nombre}")
        if copia:
            shutil.copytree(self.fuente, carpeta)
            for ruta in sin:
                os.remove(ruta_local(carpeta, ruta))
        else:
            os.makedirs(carpeta)
        destino = os.path.join(carpeta, "TavoKI-Launcher")
        try:
            os.link(self.ejecutable, destino)
        except OSError:
            shutil.copy2(self.ejecutable, destino)
        return carpeta

    def abrir(self, carpeta, nombre):
        registro = os.path.join(self.registros, f"{nombre}-lanzador.log")
        lanzador = entorno.Lanzador(self.procesos, os.path.join(carpeta, "TavoKI-Launcher"),
                                    self.display, registro)
        self.lanzadores.append(lanzador)
        return lanzador

    def cerrar(self, lanzador):
        lanzador.cerrar()
        if lanzador in self.lanzadores:
            self.lanzadores.remove(lanzador)

    def captura(self, lanzador, nombre):
        try:
            lanzador.sesion.captura(os.path.join(self.pantallas, nombre + ".png"))
        except conductor.ErrorWebDriver as error:
            print(f"  (screenshot {nombre} failed: {error})")

    # --- lectura de la página ----------------------------------------------------------------

    @staticmethod
    def pagina(lanzador):
        return lanzador.sesion.ejecutar(LEER_PAGINA)

    def esperar_titulo(self, lanzador, titulos, limite=60):
        titulos = (titulos,) if isinstance(titulos, str) else tuple(titulos)

        visto = {}

        def listo():
            comprobar(lanzador.vivo(), f"the launcher ended (code {lanzador.proceso.poll()}) "
                                       f"while waiting for {titulos}")
            estado = self.pagina(lanzador)
            visto["ultimo"] = f"{estado['titulo']} | {estado['detalle']}"
            return estado if estado["titulo"] in titulos else None

        try:
            return esperar(listo, limite, f"the title {' or '.join(titulos)}")
        except AssertionError as error:
            raise AssertionError(f"{error}; the page showed: {visto.get('ultimo')}") from None

    def total(self):
        return self.manifiesto["count"], self.manifiesto["totalSize"]

    def archivo_publicado(self, ruta):
        return next(e for e in self.manifiesto["files"] if e["path"] == ruta)

    def comprobar_identicos(self, carpeta, rutas=None):
        for entrada in self.manifiesto["files"]:
            if rutas is not None and entrada["path"] not in rutas:
                continue
            local = ruta_local(carpeta, entrada["path"])
            comprobar(os.path.isfile(local), f"{entrada['path']} is missing from the client")
            with open(local, "rb") as a, open(ruta_local(os.path.join(self.parche, "files"),
                                                         entrada["path"]), "rb") as b:
                comprobar(a.read() == b.read(),
                          f"{entrada['path']} differs from the published file")

    # --- escenarios ------------------------------------------------------------------------

    def escenario_1(self):
        """Carpeta vacía: comprueba sola, actualiza con progreso y deja el cliente exacto."""
        n, total = self.total()
        carpeta = self.cliente("1", copia=False)
        lanzador = self.abrir(carpeta, "1")
        estado = self.esperar_titulo(lanzador, f"{plural(n, 'file')} to download")
        igual(estado["detalle"], f"{plural(n, 'new file')} — {pesos(total)}", "detail")
        igual((estado["principal"], estado["principal_activo"], estado["accion"]),
              ("Update", True, "actualizar"), "main button")
        comprobar(estado["reparar_activo"], "Verify files should be enabled")
        comprobar(estado["publicado"].startswith("Patch of "), f"date field {estado['publicado']!r}")
        comprobar(not estado["barra"], "the bar should be hidden before the update")
        igual(lanzador.sesion.texto("#titulo"), f"{plural(n, 'file')} to download",
              "title read through WebDriver")
        self.captura(lanzador, "1-1-update-available")

        lanzador.sesion.clic("#principal")
        muestras = []
        capturas = 0
        fin = time.monotonic() + 120
        while True:
            comprobar(lanzador.vivo(), "the launcher ended during the update")
            estado = self.pagina(lanzador)
            if estado["titulo"] != "Downloading…":
                break
            muestras.append(estado)
            hecho = re.match(r"^(\d+) of (\d+) files", estado["detalle"])
            if hecho and capturas < 2 and int(hecho[1]) >= (3 if capturas == 0 else n - 3):
                capturas += 1
                self.captura(lanzador, f"1-2-downloading-{capturas}")
            comprobar(time.monotonic() < fin, "the update took more than 120 s")
            time.sleep(0.1)
        self.captura(lanzador, "1-3-update-complete")
        igual(estado["titulo"], "Update complete", "title after the update")
        igual(estado["detalle"], f"{n} file(s) updated", "detail after the update")
        igual((estado["principal"], estado["principal_activo"], estado["accion"]),
              ("Play", True, "jugar"), "main button after the update")
        comprobar("listo" in estado["punto"], f"dot {estado['punto']!r}")
        comprobar(not estado["barra"], "the bar should be hidden after the update")

        comprobar(muestras, "the page never showed the download")
        comprobar(all(m["barra"] and not m["principal_activo"] and m["principal"] == "Downloading…"
                      for m in muestras), "the bar or the buttons were wrong while downloading")
        cuentas = []
        for m in muestras:
            partes = re.match(r"^(\d+) of (\d+) files · (.+) of (.+)$", m["detalle"])
            if partes:
                igual(int(partes[2]), n, "files in the progress line")
                igual(partes[4], pesos(total), "total size in the progress line")
                cuentas.append(int(partes[1]))
            else:
                igual(m["detalle"], f"0 of {n} files", "detail before the first file")
        comprobar(len(set(cuentas)) >= 2, f"the counts did not move: {sorted(set(cuentas))}")
        comprobar(cuentas == sorted(cuentas), f"the counts went backwards: {cuentas}")
        anchos = [float(m["relleno"].rstrip("%")) for m in muestras if m["relleno"]]
        comprobar(anchos == sorted(anchos) and anchos[-1] > 0, f"bar widths {anchos}")

        self.comprobar_identicos(carpeta)
        partes = [os.path.join(r, a) for r, _, archivos in os.walk(carpeta)
                  for a in archivos if a.endswith(".part")]
        igual(partes, [], "temporary files left behind")
        with open(os.path.join(carpeta, ".tavo-cache.json")) as archivo:
            cache = json.load(archivo)
        for entrada in self.manifiesto["files"]:
            datos = os.stat(ruta_local(carpeta, entrada["path"]))
            igual(cache.get(entrada["path"]),
                  [entrada["size"], datos.st_mtime_ns, entrada["sha256"]],
                  f"cache entry of {entrada['path']}")
        self.cerrar(lanzador)

    def escenario_2(self):
        """Un archivo cambiado con su tamaño y su hora de antes: sólo "Verify files" lo ve."""
        n, total = self.total()
        carpeta = self.cliente("2")
        # La caché la deja una comprobación normal, como tras una actualización.
        correr([self.tavoki_patch, "check", carpeta, "--server", self.servidor.url,
                "--ca", self.servidor.raiz_pem], os.path.join(self.registros, "2-check.log"))
        ruta = "data/mapas/puerto-viejo.map"
        local = ruta_local(carpeta, ruta)
        antes = os.stat(local)
        with open(local, "r+b") as archivo:
            archivo.seek(antes.st_size // 2)
            byte = archivo.read(1)
            archivo.seek(-1, os.SEEK_CUR)
            archivo.write(bytes([byte[0] ^ 0xFF]))
        os.utime(local, ns=(antes.st_atime_ns, antes.st_mtime_ns))
        despues = os.stat(local)
        igual((despues.st_size, despues.st_mtime_ns), (antes.st_size, antes.st_mtime_ns),
              "size and time restored")

        lanzador = self.abrir(carpeta, "2")
        estado = self.esperar_titulo(lanzador, "Your client is up to date")
        igual(estado["detalle"], f"{n} files verified · {pesos(total)}", "detail")
        igual((estado["principal"], estado["accion"]), ("Play", "jugar"), "main button")
        self.captura(lanzador, "2-1-up-to-date")

        lanzador.sesion.clic("#reparar")
        estado = self.esperar_titulo(lanzador, "1 file to download")
        tamano = self.archivo_publicado(ruta)["size"]
        igual(estado["detalle"], f"1 update — {pesos(tamano)}", "detail of the forced check")
        igual((estado["principal"], estado["accion"]), ("Update", "actualizar"), "main button")
        self.captura(lanzador, "2-2-verified")

        lanzador.sesion.clic("#principal")
        estado = self.esperar_titulo(lanzador, ("Update complete", "The update did not finish"))
        igual(estado["titulo"], "Update complete", "title after repairing")
        igual(estado["detalle"], "1 file(s) updated", "detail after repairing")
        self.comprobar_identicos(carpeta, {ruta})
        self.cerrar(lanzador)

    def escenario_3(self):
        """Un archivo que el servidor responde con 404: la actualización no termina y lo dice."""
        self.servidor.arrancar(LIMITE + f"location = /patch/files/{ARCHIVO_404} {{ return 404; }}\n")
        try:
            otro = "System/red.dll"
            carpeta = self.cliente("3", sin=(ARCHIVO_404, otro))
            lanzador = self.abrir(carpeta, "3")
            self.esperar_titulo(lanzador, "2 files to download")
            lanzador.sesion.clic("#principal")
            # Diez intentos con esperas de 1 a 9 s antes de darlo por perdido.
            estado = self.esperar_titulo(lanzador, ("The update did not finish", "Update complete"),
                                         limite=150)
            self.captura(lanzador, "3-update-failed")
            igual(estado["titulo"], "The update did not finish", "title")
            igual(estado["detalle"], "1 of 2 could not be updated", "detail")
            nombre = ARCHIVO_404.rsplit("/", 1)[1]
            igual(estado["avisos"], [f"{nombre} — the server replied 404 Not Found"], "warnings")
            igual((estado["principal"], estado["principal_activo"], estado["accion"]),
                  ("Try again", True, "actualizar"), "main button")
            comprobar("malo" in estado["punto"], f"dot {estado['punto']!r}")
            comprobar(estado["barra"], "the bar should stay visible")
            self.comprobar_identicos(carpeta, {otro})
            comprobar(not os.path.exists(ruta_local(carpeta, ARCHIVO_404)),
                      f"{ARCHIVO_404} should not exist")
            self.cerrar(lanzador)
        finally:
            self.servidor.arrancar(LIMITE)

    def escenario_4(self):
        """Servidor parado: la comprobación falla con su motivo y "Try again" la repite."""
        n, total = self.total()
        self.servidor.parar()
        try:
            carpeta = self.cliente("4", copia=False)
            lanzador = self.abrir(carpeta, "4")
            estado = self.esperar_titulo(lanzador, "Could not check for updates")
            self.captura(lanzador, "4-check-failed")
            comprobar(estado["detalle"].startswith("Could not reach the patch server: "),
                      f"detail {estado['detalle']!r}")
            igual((estado["principal"], estado["principal_activo"], estado["reparar_activo"]),
                  ("Try again", True, False), "buttons")
        finally:
            self.servidor.arrancar(LIMITE)
        lanzador.sesion.clic("#principal")
        estado = self.esperar_titulo(lanzador, f"{plural(n, 'file')} to download")
        igual(estado["detalle"], f"{plural(n, 'new file')} — {pesos(total)}", "detail after retrying")
        self.cerrar(lanzador)

    def escenario_5(self):
        """"Play": el juego arranca en la carpeta sin argumentos y el lanzador sale con 0."""
        carpeta = self.cliente("5")
        lanzador = self.abrir(carpeta, "5")
        self.esperar_titulo(lanzador, "Your client is up to date")
        self.captura(lanzador, "5-1-up-to-date")
        inicio = time.monotonic()
        lanzador.sesion.clic("#principal")
        estado = self.esperar_titulo(lanzador, ("Starting the game…", "Could not start the game"),
                                     limite=1.4)
        self.captura(lanzador, "5-2-playing")
        igual((estado["titulo"], estado["detalle"]), ("Starting the game…", "Have fun."), "status")
        igual((estado["principal"], estado["principal_activo"], estado["reparar_activo"]),
              ("Playing", False, False), "buttons")
        codigo = lanzador.esperar_fin(15)
        esperar(lambda: lanzador.fin, 5, "the exit time")
        pasado = lanzador.fin - inicio
        igual(codigo, 0, "launcher exit code")
        comprobar(1.5 <= pasado <= 10, f"the launcher ended {pasado:.2f} s after the click")
        lanzador.sesion.abierta = False  # la ventana se fue con el proceso

        registro = os.path.join(carpeta, "TavoKI-arranque.log")
        esperar(lambda: os.path.exists(registro) and open(registro).read().endswith("fin\n"),
                10, "the game's start record")
        with open(registro) as archivo:
            lineas = archivo.read().splitlines()
        datos = dict(linea.split("=", 1) for linea in lineas if "=" in linea)
        try:
            os.kill(int(datos["pid"]), signal.SIGTERM)  # el diálogo del juego
        except (KeyError, ValueError, ProcessLookupError):
            pass
        igual(os.path.realpath(datos.get("cwd", "")), os.path.realpath(carpeta), "game folder")
        igual(datos.get("argc"), "0", "game arguments")
        igual(lineas.count("fin"), 1, "times the game started")

    def escenario_6(self):
        """Cerrar la ventana en plena descarga acaba el proceso; la siguiente vez se reanuda."""
        n, _ = self.total()
        ruta = "data/grande.pak"
        publicado = self.archivo_publicado(ruta)
        carpeta = self.cliente("6", copia=False)
        parte = ruta_local(carpeta, nombre_parte(ruta, publicado["sha256"]))

        lanzador = self.abrir(carpeta, "6-1")
        self.esperar_titulo(lanzador, f"{plural(n, 'file')} to download")
        self.captura(lanzador, "6-1-update-available")  # la primera captura es lenta
        lanzador.sesion.clic("#principal")
        esperar(lambda: os.path.exists(parte) and os.path.getsize(parte) >= 1 << 20, 60,
                f"{os.path.basename(parte)} to reach 1 MiB")
        self.captura(lanzador, "6-2-downloading")
        try:
            lanzador.sesion.cerrar_ventana()
        except conductor.ErrorWebDriver:
            pass  # la respuesta puede perderse con la ventana; cuenta el fin del proceso
        codigo = lanzador.esperar_fin(15)
        lanzador.sesion.abierta = False
        comprobar(os.path.exists(parte), "the partial file is gone after closing the window")
        parcial = os.path.getsize(parte)
        comprobar(parcial < publicado["size"], "the large file finished before the window closed")
        comprobar(not os.path.exists(ruta_local(carpeta, ruta)), f"{ruta} exists already")
        print(f"  window closed: exit code {codigo}, {parcial} bytes kept in {os.path.basename(parte)}")

        vistas = len(self.servidor.registro_accesos())
        lanzador = self.abrir(carpeta, "6-2")
        self.esperar_titulo(lanzador, re_titulos_pendientes(n))
        lanzador.sesion.clic("#principal")
        estado = self.esperar_titulo(lanzador, ("Update complete", "The update did not finish"),
                                     limite=120)
        igual(estado["titulo"], "Update complete", "title after resuming")
        self.comprobar_identicos(carpeta)
        comprobar(not os.path.exists(parte), "the partial file is still there")
        nuevas = [linea for linea in self.servidor.registro_accesos()[vistas:]
                  if f"/patch/files/{ruta} " in linea]
        comprobar(nuevas, f"no request for {ruta} after the restart")
        comprobar(any(" 206 " in linea and f"bytes={parcial}-" in linea for linea in nuevas),
                  f"no Range request from byte {parcial}: {nuevas}")
        self.cerrar(lanzador)

    def escenario_7(self):
        """Un manifiesto firmado con otra clave: la comprobación lo rechaza y no escribe nada."""
        ajena = os.path.join(self.salida, "clave-ajena.pem")
        firma = os.path.join(self.parche, "manifest.json.sig")
        guardada = firma + ".buena"
        registro = os.path.join(self.registros, "7-firma.log")
        correr(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-out", ajena], registro)
        os.replace(firma, guardada)
        try:
            # Lo que haría quien tomara el servidor: firmar el manifiesto con su propia clave.
            correr(["openssl", "dgst", "-sha256", "-sign", ajena, "-out", firma,
                    os.path.join(self.parche, "manifest.json")], registro)
            carpeta = self.cliente("7", copia=False)
            lanzador = self.abrir(carpeta, "7")
            estado = self.esperar_titulo(lanzador, "Could not check for updates")
            self.captura(lanzador, "7-not-signed")
            igual(estado["detalle"], "The patch is not signed by the game's publisher: the "
                  "signature does not match this manifest", "detail")
            igual(sorted(os.listdir(carpeta)), ["TavoKI-Launcher"], "the client folder")
            self.cerrar(lanzador)
        finally:
            os.replace(guardada, firma)

    def escenario_8(self):
        """Una carpeta que ya aceptó un parche más nuevo: el servido se rechaza y nada cambia."""
        carpeta = self.cliente("8")
        secuencia = self.manifiesto["sequence"]
        recordada = os.path.join(carpeta, ".tavo-version.json")
        # Lo que dejaría un parche posterior, aceptado antes de que el servidor volviera atrás.
        with open(recordada, "w") as archivo:
            json.dump({"sequence": secuencia + 1, "channel": "live", "manifest": "0" * 64},
                      archivo)
        antes = {nombre: os.path.getmtime(os.path.join(carpeta, nombre))
                 for nombre in os.listdir(carpeta)}
        lanzador = self.abrir(carpeta, "8")
        estado = self.esperar_titulo(lanzador, "Could not check for updates")
        self.captura(lanzador, "8-older-patch")
        igual(estado["detalle"], f"The patch server offers an older patch (version {secuencia}) "
              f"than this client already has (version {secuencia + 1}): try again later.",
              "detail")
        self.cerrar(lanzador)
        despues = {nombre: os.path.getmtime(os.path.join(carpeta, nombre))
                   for nombre in os.listdir(carpeta)}
        igual(despues, antes, "the client folder")

    def escenario_9(self):
        """Un parche que trae otro lanzador: sustituye al que corre, que vuelve a arrancar."""
        # El parche de este escenario lleva el lanzador B (el mismo programa, otra marca); la
        # carpeta tiene A, el que corre.
        fuente = os.path.join(self.salida, "fuente-9")
        parche = os.path.join(self.salida, "parche-9")
        for carpeta in (fuente, parche):
            shutil.rmtree(carpeta, ignore_errors=True)
        shutil.copytree(self.fuente, fuente)
        shutil.copy2(self.otro_lanzador, os.path.join(fuente, "TavoKI-Launcher"))
        registro = os.path.join(self.registros, "9-publish.log")
        correr([self.tavoki_patch, "publish", fuente, parche, "--sign", self.clave_privada],
               registro)
        digest_a, digest_b = sha256(self.ejecutable), sha256(self.otro_lanzador)
        comprobar(digest_a != digest_b, "launchers A and B have the same bytes")
        carpeta = self.cliente("9")
        lanzador_cliente = os.path.join(carpeta, "TavoKI-Launcher")
        self.servidor.arbol = parche
        self.servidor.arrancar()
        pid_b = None
        try:
            a = self.abrir(carpeta, "9-a")
            estado = self.esperar_titulo(a, "1 file to download")
            igual(estado["detalle"], "1 update — " + pesos(os.path.getsize(self.otro_lanzador)),
                  "detail: the running launcher is checked like any file")
            a.sesion.clic("#principal")
            estado = self.esperar_titulo(a, ("Update complete", "The update did not finish"))
            igual(estado["titulo"], "Update complete", "title after the update")
            codigo = a.esperar_fin(15)
            a.sesion.abierta = False
            igual(codigo, 0, "exit code of launcher A")
            # La página muestra el final 1,5 s antes del reinicio: desde la última escritura
            # del lanzador nuevo (antes de verificarlo y ponerlo en su sitio) hasta el fin de A.
            fin_a = time.time() - (time.monotonic() - a.fin)
            espera = fin_a - os.stat(lanzador_cliente).st_mtime
            comprobar(espera >= 1.5, f"A ended {espera:.2f} s after the new launcher was written")
            self.procesos.terminar(a.driver)
            self.lanzadores.remove(a)

            pid_b = esperar(lambda: pid_de(lanzador_cliente), 15,
                            "a launcher running from the client folder")
            igual(sha256(f"/proc/{pid_b}/exe"), digest_b, "digest of the running launcher")
            igual(sha256(lanzador_cliente), digest_b, "digest of the launcher in the folder")
            comprobar(os.access(lanzador_cliente, os.X_OK), "the new launcher is not executable")
            with open(f"/proc/{pid_b}/environ", "rb") as archivo:
                entorno_b = dict(v.split(b"=", 1) for v in archivo.read().split(b"\0") if b"=" in v)
            igual(os.path.realpath(f"/proc/{pid_b}/cwd"), os.path.realpath(carpeta), "B's folder")
            with open(f"/proc/{pid_b}/cmdline", "rb") as archivo:
                igual(archivo.read().split(b"\0")[1:], [b""], "B's arguments")

            # B hereda el servidor de automatización de A: su página se lee igual.
            b = entorno.LanzadorAjeno(self.procesos, pid_b,
                                      entorno_b[b"WEBKIT_INSPECTOR_SERVER"].decode(), self.display,
                                      os.path.join(self.registros, "9-b.driver"))
            self.esperar_titulo(b, "Your client is up to date")
            self.captura(b, "9-2-new-launcher-up-to-date")
            apartados = [n for n in os.listdir(carpeta) if n.endswith(".tavo-old")]
            igual(apartados, [], "aside files after B's start")
            b.sesion.borrar()
            self.procesos.terminar(b.driver)
        finally:
            if pid_b:
                try:
                    os.kill(pid_b, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            self.servidor.arbol = self.parche
            self.servidor.arrancar(LIMITE)

    # --- ejecución -------------------------------------------------------------------------

    def limpiar(self):
        for lanzador in list(self.lanzadores):
            try:
                lanzador.cerrar()
            except Exception:  # noqa: BLE001 - la limpieza sigue pase lo que pase
                pass
        self.procesos.terminar_todos()
        self.servidor.parar()


def pid_de(ejecutable):
    """El proceso cuyo ejecutable está en esa ruta, si hay uno."""
    real = os.path.realpath(ejecutable)
    for nombre in os.listdir("/proc"):
        if nombre.isdigit():
            try:
                if os.readlink(f"/proc/{nombre}/exe") == real:
                    return int(nombre)
            except OSError:
                pass
    return None


def re_titulos_pendientes(n):
    return [f"{plural(k, 'file')} to download" for k in range(1, n + 1)]


def main():
    argumentos = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    argumentos.add_argument("--salida", default=os.path.join(RAIZ, "build", "e2e"))
    argumentos.add_argument("--compilacion", default=os.path.join(RAIZ, "build", "e2e-launcher"))
    argumentos.add_argument("--solo", default="", help="comma-separated scenario numbers")
    argumentos.add_argument("--puerto", type=int, default=None,
                            help=f"the patch server's port (default {PUERTO_HABITUAL}, "
                                 "or a free one when that is taken)")
    opciones = argumentos.parse_args()
    elegidos = {int(x) for x in opciones.solo.split(",") if x}

    entorno.al_recibir_senal_salir()
    prueba = Prueba(opciones)
    os.makedirs(prueba.salida, exist_ok=True)
    resultados = []
    try:
        try:
            prueba.preparar()
        except PuertoNoLibre as error:
            print(error)
            return 1
        except Exception:  # noqa: BLE001
            traceback.print_exc()
            print("e2e: FAILED to prepare (see above)")
            return 1
        numero = 1
        while hasattr(prueba, f"escenario_{numero}"):
            metodo = getattr(prueba, f"escenario_{numero}")
            if not elegidos or numero in elegidos:
                titulo = metodo.__doc__.strip().splitlines()[0]
                print(f"e2e: scenario {numero}: {titulo}", flush=True)
                inicio = time.monotonic()
                try:
                    metodo()
                    resultados.append((numero, titulo, None))
                    print(f"  PASS ({time.monotonic() - inicio:.1f} s)", flush=True)
                except Exception as error:  # noqa: BLE001
                    detalle = "".join(traceback.format_exception(error)[-3:])
                    resultados.append((numero, titulo, str(error) or type(error).__name__))
                    print(f"  FAIL ({time.monotonic() - inicio:.1f} s): {detalle}", flush=True)
                for lanzador in list(prueba.lanzadores):
                    prueba.cerrar(lanzador)
            numero += 1
    finally:
        prueba.limpiar()

    fallidos = [r for r in resultados if r[2] is not None]
    print("\ne2e summary:")
    for numero, titulo, error in resultados:
        print(f"  {'PASS' if error is None else 'FAIL'}  {numero}. {titulo}")
        if error is not None:
            print(f"        {error}")
    print(f"e2e: {len(resultados) - len(fallidos)} passed, {len(fallidos)} failed; "
          f"screenshots in {prueba.pantallas}, logs in {prueba.registros}")
    return 1 if fallidos or not resultados else 0


if __name__ == "__main__":
    sys.exit(main())
