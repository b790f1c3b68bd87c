"""Los procesos reales de una prueba de extremo a extremo: Xvfb, nginx, WebKitWebDriver y el
lanzador. Todo lo que se arranca queda apuntado y se para siempre al salir."""

import os
import signal
import socket
import subprocess
import threading
import time

import conductor
import puertos

RAIZ = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SERVIDOR_PARCHES = os.path.join(RAIZ, "scripts", "servidor-parches")


def esperar_puerto(puerto, limite, que):
    def abierto():
        try:
            with socket.create_connection(("127.0.0.1", puerto), timeout=0.5):
                return True
        except OSError:
            return False

    conductor.esperar(abierto, limite, que)


class Procesos:
    """Registro de procesos hijos: se terminan en orden inverso al de su arranque."""

    def __init__(self):
        self.vivos = []

    def arrancar(self, orden, registro=None, **opciones):
        salida = open(registro, "ab") if registro else subprocess.DEVNULL
        try:
            proceso = subprocess.Popen(orden, stdin=subprocess.DEVNULL, stdout=salida,
                                       stderr=subprocess.STDOUT, **opciones)
        finally:
            if registro:
                salida.close()
        self.vivos.append(proceso)
        return proceso

    def terminar(self, proceso, gracia=5):
        if proceso.poll() is None:
            proceso.terminate()
            try:
                proceso.wait(gracia)
            except subprocess.TimeoutExpired:
                proceso.kill()
                proceso.wait()
        if proceso in self.vivos:
            self.vivos.remove(proceso)

    def terminar_todos(self):
        for proceso in reversed(list(self.vivos)):
            self.terminar(proceso)


def al_recibir_senal_salir():
    """SIGTERM (el plazo de ctest) y SIGHUP salen por los finally, que limpian."""

    def salir(numero, _marco):
        raise SystemExit(128 + numero)

    signal.signal(signal.SIGTERM, salir)
    signal.signal(signal.SIGHUP, salir)


def xvfb(procesos, registro):
    """Arranca Xvfb en la primera pantalla libre; devuelve su DISPLAY."""
    lectura, escritura = os.pipe()
    try:
        procesos.arrancar(["Xvfb", "-displayfd", str(escritura), "-screen", "0", "1280x800x24",
                           "-nolisten", "tcp"], registro, pass_fds=[escritura])
    finally:
        os.close(escritura)
    with os.fdopen(lectura) as tubo:
        numero = tubo.readline().strip()
    if not numero:
        raise RuntimeError(f"Xvfb did not start (see {registro})")
    return ":" + numero


class Servidor:
    """nginx por HTTPS en el bucle local (scripts/servidor-parches) sirviendo un árbol
    publicado bajo /patch. `extra` va dentro del bloque server."""

    def __init__(self, arbol, estado, puerto):
        self.arbol = arbol
        self.estado = estado
        self.puerto = puerto
        self.en_marcha = False

    @property
    def raiz_pem(self):
        return os.path.join(self.estado, "raiz.pem")

    @property
    def url(self):
        return f"https://localhost:{self.puerto}/patch"

    def arrancar(self, extra=""):
        if self.en_marcha:
            self.parar()
        os.makedirs(self.estado, exist_ok=True)
        with open(os.path.join(self.estado, "extra.conf"), "w") as archivo:
            archivo.write(extra)
        subprocess.run([SERVIDOR_PARCHES, "start", self.arbol, self.estado, str(self.puerto)],
                       check=True, stdout=subprocess.DEVNULL)
        self.en_marcha = True
        esperar_puerto(self.puerto, 20, f"nginx on port {self.puerto}")

    def parar(self):
        subprocess.run([SERVIDOR_PARCHES, "stop", self.estado], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.en_marcha = False

    def registro_accesos(self):
        try:
            with open(os.path.join(self.estado, "access.log"), errors="replace") as archivo:
                return archivo.read().splitlines()
        except FileNotFoundError:
            return []


class Lanzador:
    """Una ejecución del lanzador real bajo Xvfb, con su WebKitWebDriver conectado.

    El lanzador lo arranca esta prueba (no el driver) para poder leer su código de salida:
    WEBKIT_INSPECTOR_SERVER le abre el servidor de automatización y el driver se conecta a
    él con --target."""

    def __init__(self, procesos, ejecutable, display, registro):
        self.procesos = procesos
        puerto_automatizacion = puertos.del_sistema()
        entorno = dict(os.environ, DISPLAY=display,
                       WEBKIT_INSPECTOR_SERVER=f"127.0.0.1:{puerto_automatizacion}")
        # Sin carpeta de trabajo propia: el lanzador no debe depender de ella.
        self.proceso = procesos.arrancar([ejecutable], registro, env=entorno, cwd="/")
        self.inicio = time.monotonic()
        self.fin = None
        threading.Thread(target=self._vigilar, daemon=True).start()
        esperar_puerto(puerto_automatizacion, 30, "the launcher's automation server")
        puerto_driver = puertos.del_sistema()
        self.driver = procesos.arrancar(
            ["WebKitWebDriver", f"--port={puerto_driver}",
             f"--target=127.0.0.1:{puerto_automatizacion}"],
            registro + ".driver", env=dict(os.environ, DISPLAY=display))
        esperar_puerto(puerto_driver, 20, "WebKitWebDriver")
        self.sesion = conductor.Sesion(f"http://127.0.0.1:{puerto_driver}", {"alwaysMatch": {}})

    def _vigilar(self):
        # La hora del fin, aunque la prueba esté ocupada en otra cosa cuando llega.
        self.proceso.wait()
        self.fin = time.monotonic()

    def vivo(self):
        return self.proceso.poll() is None

    def esperar_fin(self, limite):
        try:
            return self.proceso.wait(limite)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the launcher was still running after {limite} s") from None

    def cerrar(self):
        self.sesion.borrar()
        self.procesos.terminar(self.proceso)
        self.procesos.terminar(self.driver)


class LanzadorAjeno:
    """Un lanzador que no arrancó esta prueba sino otro lanzador (el que vuelve a arrancar tras
    sustituirse), con un WebKitWebDriver conectado al servidor de automatización que heredó.
    Lo que esperar_titulo usa de Lanzador: vivo(), proceso.poll() y sesion."""

    def __init__(self, procesos, pid, inspector, display, registro):
        self.pid = pid
        self.proceso = self
        esperar_puerto(int(inspector.rsplit(":", 1)[1]), 30,
                       "the restarted launcher's automation server")
        puerto_driver = puertos.del_sistema()
        self.driver = procesos.arrancar(
            ["WebKitWebDriver", f"--port={puerto_driver}", f"--target={inspector}"],
            registro, env=dict(os.environ, DISPLAY=display))
        esperar_puerto(puerto_driver, 20, "WebKitWebDriver")
        self.sesion = conductor.Sesion(f"http://127.0.0.1:{puerto_driver}", {"alwaysMatch": {}})

    def vivo(self):
        # Un zombi ya no corre.
        try:
            with open(f"/proc/{self.pid}/stat") as archivo:
                return archivo.read().rsplit(")", 1)[1].split()[0] != "Z"
        except FileNotFoundError:
            return False

    def poll(self):
        return None if self.vivo() else "ended"
