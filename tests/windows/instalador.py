#!/usr/bin/env python3
"""El instalador de Windows (res/instalador/, scripts/instalador-windows) bajo wine, en un
prefijo nuevo y sin pantalla (un Xvfb propio sólo para el lanzador): instala, el lanzador
instalado llena la carpeta vacía contra nginx (por el runtime de WebView2 de prueba), se instala
encima, se desinstala con el lanzador abierto (no toca nada) y cerrado (quita el juego y deja
lo del jugador), y se niega a instalar donde no cabe o no se puede escribir.

  instalador.py --compilacion BUILD_WINDOWS --puerto N --juego JUEGO.exe

El instalador de la prueba lleva la copia del lanzador de los escenarios del suplente y el
WebView2Loader.dll de prueba. Con osslsigncode se firma (--firmar) con un certificado hecho aquí
y se comprueban las firmas del instalador y del desinstalador que escribe.
"""
import argparse
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

AQUI = os.path.dirname(os.path.abspath(__file__))
RAIZ = os.path.abspath(os.path.join(AQUI, "..", ".."))
# Los escenarios del suplente, por su ruta: tests/e2e tiene otro escenarios.py.
_spec = importlib.util.spec_from_file_location(
    "escenarios_suplente", os.path.join(AQUI, "webview2_suplente", "escenarios.py"))
escenarios = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(escenarios)
import entorno  # noqa: E402  (tests/e2e, ya en sys.path por los escenarios)

Fallo, comprobar, igual = escenarios.Fallo, escenarios.comprobar, escenarios.igual
leer, escribir, ruta_windows = escenarios.leer, escenarios.escribir, escenarios.ruta_windows

CLAVE = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TavoKI"
ACCESO = "Tavo KI.lnk"
LISTADOS = ["TavoKI.exe", "data/uno.bin", "data/dos.bin", "data/ñandú.txt", "System/tres.dll",
            "SystemEN/cuatro.ini"]


def registro_de_version():
    """CompanyName y ProductVersion del registro de versión del lanzador (res/tavoki.rc)."""
    texto = leer(os.path.join(RAIZ, "res", "tavoki.rc")).decode()
    valores = dict(re.findall(r'VALUE "(\w+)", "([^"]*)"', texto))
    return valores["CompanyName"], valores["ProductVersion"]


def arbol(carpeta):
    """{ruta relativa: bytes} de todos los archivos, y las carpetas (acabadas en "/")."""
    contenido = {}
    for actual, carpetas, archivos in os.walk(carpeta):
        relativa = os.path.relpath(actual, carpeta)
        for nombre in carpetas:
            contenido[os.path.normpath(os.path.join(relativa, nombre)) + "/"] = None
        for nombre in archivos:
            contenido[os.path.normpath(os.path.join(relativa, nombre))] = leer(
                os.path.join(actual, nombre))
    return contenido


class Prueba:
    def __init__(self, args, trabajo):
        self.trabajo = trabajo
        self.compilacion = os.path.abspath(args.compilacion)
        self.banco = escenarios.Banco(args, trabajo)
        # Un prefijo nuevo, y un HOME propio: los accesos y el escritorio de wine no tocan los
        # del usuario; winemenubuilder no crea entradas de menú en el sistema.
        self.prefijo = os.path.join(trabajo, "wine")
        casa = os.path.join(trabajo, "casa")
        os.makedirs(casa)
        self.banco.entorno.update(
            WINEPREFIX=self.prefijo, HOME=casa,
            WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        self.entorno = self.banco.entorno
        suplente = os.path.join(self.compilacion, "webview2-suplente")
        self.lanzador = os.path.join(suplente, "TavoKI-Launcher.exe")
        self.cargador = os.path.join(suplente, "cargador", "WebView2Loader.dll")
        self.instalador = os.path.join(trabajo, "TavoKI-Setup.exe")
        self.paginas_exe = args.paginas
        self.firma = None

    # --- preparación ---------------------------------------------------------------------

    def preparar(self):
        subprocess.run([os.path.join(RAIZ, "scripts", "wine-ejecutar"), self.prefijo, "--preparar"],
                       env=self.entorno, check=True, capture_output=True, timeout=300)
        self.hacer_instalador()
        # Xvfb, un wineserver con pantalla, el parche publicado y nginx.
        self.banco.preparar()

    def hacer_instalador(self):
        orden = [os.path.join(RAIZ, "scripts", "instalador-windows"), self.lanzador,
                 self.cargador, self.instalador]
        if shutil.which("osslsigncode"):
            self.firma = os.path.join(self.trabajo, "firma")
            os.makedirs(self.firma)
            crear_certificados(self.firma)
            orden += ["--firmar", os.path.join(self.firma, "firma.pem"),
                      os.path.join(self.firma, "firma.key")]
        r = subprocess.run(orden, capture_output=True, timeout=600,
                           env=dict(os.environ, TAVOKI_FIRMA_CONTRASENA=os.path.join(
                               self.firma, "contrasena")) if self.firma else None)
        comprobar(r.returncode == 0, f"instalador-windows: {r.stdout!r} {r.stderr!r}")

    # --- wine ----------------------------------------------------------------------------

    def wine(self, *orden, limite=180):
        return subprocess.run(["wine", *orden], env=self.entorno, capture_output=True,
                              timeout=limite, cwd="/")

    def esperar_wine(self):
        """Hasta que acaban todos los programas de wine (el desinstalador sigue en una copia)."""
        subprocess.run(["wineserver", "-w"], env=self.entorno, timeout=300)

    def instalar(self, carpeta=None):
        orden = [ruta_windows(self.instalador), "/S"]
        if carpeta is not None:
            # NSIS lee "/D=" hasta el final de la línea y sin comillas: wine pondría comillas a
            # un argumento con espacios, así que va en trozos.
            orden += ("/D=" + (carpeta if carpeta.startswith(("C:", "Z:")) else
                               ruta_windows(carpeta))).split(" ")
        r = self.wine(*orden)
        self.esperar_wine()
        return r.returncode

    def desinstalar(self, carpeta):
        r = self.wine(ruta_windows(os.path.join(carpeta, "uninstall.exe")), "/S")
        # El desinstalador se copia a una carpeta temporal y sigue desde allí.
        self.esperar_wine()
        return r.returncode

    def en_c(self, ruta):
        return os.path.join(self.prefijo, "drive_c", *ruta.split("\\"))

    def clave(self):
        """Los valores de la entrada de desinstalación, o None si no está."""
        destino = os.path.join(self.trabajo, "clave.reg")
        if os.path.exists(destino):
            os.remove(destino)
        r = self.wine("reg", "export", CLAVE, ruta_windows(destino), "/y")
        if r.returncode != 0 or not os.path.exists(destino):
            return None
        texto = leer(destino).decode("utf-16")
        valores = {}
        for nombre, valor in re.findall(r'^"([^"]+)"=(.*)$', texto, re.MULTILINE):
            if valor.startswith("dword:"):
                valores[nombre] = int(valor[6:], 16)
            else:
                valores[nombre] = valor.strip()[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        return valores

    def usuario_local(self):
        usuarios = [u for u in os.listdir(os.path.join(self.prefijo, "drive_c", "users"))
                    if u != "Public"]
        igual(len(usuarios), 1, "users in the fresh prefix")
        return os.path.join(self.prefijo, "drive_c", "users", usuarios[0], "AppData", "Local")

    def accesos(self):
        return [os.path.join(self.en_c(r"ProgramData\Microsoft\Windows\Start Menu\Programs"), ACCESO),
                os.path.join(self.en_c(r"users\Public\Desktop"), ACCESO)]

    # --- pasos ---------------------------------------------------------------------------

    def firmas(self):
        if not self.firma:
            return "osslsigncode not found: signatures not checked"
        self.verificar_firma(self.instalador, "the installer")
        return "the installer verifies"

    def verificar_firma(self, exe, que):
        r = subprocess.run(["osslsigncode", "verify", "-CAfile",
                            os.path.join(self.firma, "raiz.pem"), "-in", exe], capture_output=True)
        salida = r.stdout.decode(errors="replace") + r.stderr.decode(errors="replace")
        comprobar(r.returncode == 0, f"{que} does not verify: {salida}")
        comprobar("TavoKI Test Publisher" in salida, f"{que}'s signature does not name the publisher")

    def instalacion(self, carpeta):
        igual(self.instalar(carpeta), 0, "the silent install's exit status")
        igual(leer(os.path.join(carpeta, "TavoKI-Launcher.exe")), leer(self.lanzador),
              "the installed launcher (bytes)")
        igual(leer(os.path.join(carpeta, "WebView2Loader.dll")), leer(self.cargador),
              "the installed loader (bytes)")
        desinstalador = os.path.join(carpeta, "uninstall.exe")
        comprobar(os.path.isfile(desinstalador), "uninstall.exe is installed")
        if self.firma:
            self.verificar_firma(desinstalador, "the uninstaller")
        igual(sorted(os.listdir(carpeta)), ["TavoKI-Launcher.exe", "WebView2Loader.dll",
                                            "uninstall.exe"], "the installed folder")
        objetivo = ruta_windows(os.path.join(carpeta, "TavoKI-Launcher.exe"))
        for acceso in self.accesos():
            comprobar(os.path.isfile(acceso), f"shortcut {acceso}")
            datos = leer(acceso)
            comprobar(objetivo.encode("utf-16-le") in datos or objetivo.encode() in datos,
                      f"{acceso} points at {objetivo}")

        editor, version = registro_de_version()
        valores = self.clave()
        comprobar(valores is not None, f"the uninstall entry {CLAVE}")
        tamano = sum(os.path.getsize(os.path.join(carpeta, n)) for n in os.listdir(carpeta))
        comprobar(abs(valores.pop("EstimatedSize", -99) - tamano / 1024) <= 3,
                  f"EstimatedSize is the installed size in KiB ({tamano / 1024:.0f})")
        dir_ = ruta_windows(carpeta)
        igual(valores, {
            "DisplayName": "Tavo KI",
            "DisplayVersion": version,
            "Publisher": editor,
            "DisplayIcon": dir_ + "\\TavoKI-Launcher.exe,0",
            "InstallLocation": dir_,
            "UninstallString": f'"{dir_}\\uninstall.exe"',
            "QuietUninstallString": f'"{dir_}\\uninstall.exe" /S',
            "NoModify": 1,
            "NoRepair": 1,
        }, "the uninstall entry")
        return f"files byte-identical, shortcuts, uninstall entry (version {version})"

    def llenado(self, carpeta):
        """El lanzador instalado, como la primera vez que el jugador lo abre: carpeta vacía,
        comprobar, actualizar con el plan recibido."""
        dir_ = ruta_windows(carpeta)
        pasos = [*escenarios.mensaje(1, "carpeta_cliente"),
                 *escenarios.mensaje(2, "comprobar", {"dir": dir_, "forzar": False}),
                 *escenarios.mensaje(3, "actualizar", {"dir": dir_, "plan": "$ok:2"}),
                 {"paso": "cerrar"}]
        datos = os.path.join(self.trabajo, "guion-llenado")
        os.makedirs(datos)
        e = self.banco.lanzar(carpeta, {"pasos": pasos}, datos=datos)
        e.sin_fallos()
        igual(e.estado, 0, "the launcher's exit status")
        igual(e.respuesta(1), {"id": 1, "ok": dir_}, "carpeta_cliente (the installed folder)")
        plan = e.respuesta(2)["ok"]
        igual(plan["nuevos"], len(self.banco.contenido), "new files in the plan")
        resultado = e.respuesta(3)["ok"]
        comprobar(resultado["ok"], f"the update's Result: {resultado}")
        for ruta, datos_ in self.banco.contenido.items():
            igual(leer(os.path.join(carpeta, ruta)), datos_, f"{ruta} after the update")
        for estado in (".tavo-cache.json", ".tavo-version.json", ".tavo-files.txt"):
            comprobar(os.path.isfile(os.path.join(carpeta, estado)), f"{estado} after the update")
        return f"{len(self.banco.contenido)} files downloaded into the installed folder"

    def cosas_del_jugador(self, carpeta):
        """Lo que el jugador y el lanzador dejan además del juego."""
        escribir(os.path.join(carpeta, "Screenshots", "captura 1.png"), b"\x89PNG captura")
        escribir(os.path.join(carpeta, "data", "mi configuración.ini"), b"[yo]\r\n")
        escribir(os.path.join(carpeta, "data", "uno.bin.0badf00d.part"), b"a medias")
        escribir(os.path.join(carpeta, ".TavoKI-Launcher.exe.0123456789abcdef.tavo-old"), b"MZ")
        self.datos_webview2 = os.path.join(self.usuario_local(), "TavoKI", "WebView2")
        escribir(os.path.join(self.datos_webview2, "EBWebView", "Local State"), b"{}")

    def reinstalacion(self, carpeta):
        """Encima de una instalación: el lanzador vuelve a ser el del instalador; el juego, la
        caché, la versión y lo del jugador, igual."""
        escribir(os.path.join(carpeta, "TavoKI-Launcher.exe"), b"MZ un lanzador viejo")
        antes = arbol(carpeta)
        igual(self.instalar(carpeta), 0, "the exit status of an install over the installation")
        despues = arbol(carpeta)
        igual(despues.pop("TavoKI-Launcher.exe"), leer(self.lanzador), "the replaced launcher")
        antes.pop("TavoKI-Launcher.exe")
        comprobar(despues == antes, "everything else unchanged: " +
                  f"{sorted(set(antes.items()) ^ set(despues.items()), key=str)!r:.300}")
        comprobar(all(os.path.isfile(a) for a in self.accesos()), "the shortcuts")
        return "the launcher replaced; game, cache, version memory and the player's files kept"

    def en_uso(self, carpeta):
        """Con el lanzador abierto ni el desinstalador ni el instalador cambian nada: terminan
        con error."""
        datos = os.path.join(self.trabajo, "guion-en-uso")
        os.makedirs(datos)
        registro, entorno_lanzador = self.banco.entorno_guion(
            datos, {"pasos": [{"paso": "pausa", "ms": 120000}]})
        lanzador = subprocess.Popen(
            ["wine", ruta_windows(os.path.join(carpeta, "TavoKI-Launcher.exe"))],
            env=entorno_lanzador, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd="/")
        try:
            limite = time.monotonic() + 60
            while not (os.path.exists(registro) and b'"paso"' in leer(registro)):
                comprobar(time.monotonic() < limite and lanzador.poll() is None,
                          "the launcher did not start its page")
                time.sleep(0.2)
            antes = arbol(carpeta)
            r = self.wine(ruta_windows(os.path.join(carpeta, "uninstall.exe")), "/S",
                          *("_?=" + ruta_windows(carpeta)).split(" "))
            comprobar(r.returncode != 0, "the uninstaller reports failure while the launcher runs")
            # Tampoco se instala encima mientras tanto.
            instalacion = self.wine(ruta_windows(self.instalador), "/S",
                                    *("/D=" + ruta_windows(carpeta)).split(" "))
            igual(instalacion.returncode, 3, "the installer's exit status while the launcher runs")
            igual(lanzador.poll(), None, "the launcher still running")
        finally:
            lanzador.kill()
            lanzador.wait()
        self.esperar_wine()
        comprobar(arbol(carpeta) == antes, "nothing removed while the launcher runs")
        comprobar(self.clave() is not None, "the uninstall entry kept")
        comprobar(all(os.path.isfile(a) for a in self.accesos()), "the shortcuts kept")
        return f"uninstall and install exit with {r.returncode} and 3, nothing changed"

    def desinstalacion(self, carpeta):
        # Parte ya no está: se quita lo que hay y acaba bien.
        os.remove(os.path.join(carpeta, "data", "dos.bin"))
        shutil.rmtree(os.path.join(carpeta, "System"))
        igual(self.desinstalar(carpeta), 0, "the silent uninstall's exit status")
        igual(sorted(arbol(carpeta)), ["Screenshots/", "Screenshots/captura 1.png", "data/",
                                       "data/mi configuración.ini"],
              "what is left: the player's files and their folders")
        comprobar(self.clave() is None, "the uninstall entry removed")
        for acceso in self.accesos():
            comprobar(not os.path.exists(acceso), f"{acceso} removed")
        comprobar(not os.path.exists(self.datos_webview2), "the WebView2 user data folder removed")
        comprobar(not os.path.exists(os.path.join(os.path.dirname(self.datos_webview2), "logs")),
                  "the launcher's log removed")
        comprobar(not os.path.exists(os.path.dirname(self.datos_webview2)),
                  "its empty TavoKI folder removed")
        return "game, launcher, state, shortcuts, entry and WebView2 data removed; player's files kept"

    def sin_estado(self):
        """En la carpeta por omisión, sin que el lanzador la haya comprobado nunca: quita sólo lo
        que instaló; un TavoKI.exe que nadie sabe del juego se queda."""
        carpeta = self.en_c(r"Program Files\TavoKI")
        escribir(os.path.join(carpeta, "TavoKI.exe"), b"MZ no listado")
        igual(self.instalar(), 0, "the default install's exit status")
        comprobar(os.path.isfile(os.path.join(carpeta, "TavoKI-Launcher.exe")),
                  r"installed to C:\Program Files\TavoKI by default")
        igual(self.desinstalar(carpeta), 0, "the uninstall's exit status")
        igual(sorted(arbol(carpeta)), ["TavoKI.exe"], "what is left")
        comprobar(self.clave() is None, "the uninstall entry removed")
        return r"C:\Program Files\TavoKI by default; only the installed files removed"

    def entrada_mala(self):
        casos = [
            ("a path too long", ruta_windows(os.path.join(self.trabajo, "x" * 190, "Tavo KI"))),
            # Ni root escribe en /proc: una carpeta que no se deja crear ni escribir.
            ("a folder that cannot be created", r"Z:\proc\Tavo KI"),
            ("a folder that cannot be written", r"Z:\proc"),
        ]
        antes = set(os.listdir(self.trabajo)), set(os.listdir("/proc"))
        for que, carpeta in casos:
            estado = self.instalar(carpeta)
            comprobar(estado != 0, f"{que}: exit status {estado}")
            comprobar(self.clave() is None, f"{que}: no uninstall entry")
            comprobar(not any(os.path.exists(a) for a in self.accesos()), f"{que}: no shortcuts")
        comprobar(not os.path.exists(os.path.join(self.trabajo, "x" * 190)),
                  "nothing created for the path too long")
        igual(set(os.listdir(self.trabajo)), antes[0], "the work folder unchanged")
        return "; ".join(que for que, _ in casos) + ": refused, nothing written"


    def paginas(self, *orden, desmarcar=None, entorno_=None):
        """Lo que ve quien recorre el programa con el ratón: sus páginas y cajas, y su estado."""
        opciones = ["--desmarcar", desmarcar] if desmarcar else []
        r = subprocess.run(["wine", ruta_windows(self.paginas_exe), *opciones, *orden],
                           env=entorno_ or self.entorno, capture_output=True, timeout=200, cwd="/")
        lineas = [json.loads(l) for l in r.stdout.decode(errors="replace").splitlines()
                  if l.startswith("{")]
        comprobar(lineas and "fin" in lineas[-1], f"the pages run did not end: {r.stdout!r}")
        return lineas

    def con_pantalla(self, carpeta):
        """Con ratón: la página del runtime que falta, y "Start Tavo KI" al final abre el
        lanzador instalado; con el runtime, sin esa página; al desinstalar, la caja que dice lo
        que se queda."""
        dir_ = ruta_windows(carpeta)
        datos = os.path.join(self.trabajo, "guion-inicio")
        os.makedirs(datos)
        registro, entorno_lanzador = self.banco.entorno_guion(
            datos, {"pasos": [*escenarios.mensaje(1, "carpeta_cliente"), {"paso": "cerrar"}]})
        vistas = self.paginas(ruta_windows(self.instalador), "/D=" + dir_, entorno_=entorno_lanzador)
        igual(vistas[-1], {"fin": 0}, "the install's exit status")
        todo = ["\n".join(v.get("pagina", [])) for v in vistas]
        pagina_runtime = [t for t in todo if "WebView2 Runtime is not installed" in t]
        igual(len(pagina_runtime), 1, f"pages about the missing runtime in {todo}")
        comprobar("https://developer.microsoft.com/microsoft-edge/webview2/" in pagina_runtime[0],
                  "the runtime page links to its download page")
        comprobar(any("Choose Components" in t for t in todo), "the components page")
        comprobar("Start Tavo KI" in todo[-2], f"the last page offers Start Tavo KI: {todo[-2]!r}")
        # "Start Tavo KI" quedó marcado: el lanzador instalado arranca y responde.
        self.esperar_wine()
        comprobar(os.path.exists(registro), "Start Tavo KI started no launcher")
        with open(registro, encoding="utf-8") as archivo:
            e = escenarios.Ejecucion(0, "", [json.loads(l) for l in archivo if l.strip()])
        e.sin_fallos()
        igual(e.respuesta(1), {"id": 1, "ok": dir_}, "the launcher started by the last page")

        subprocess.run(["wine", "reg", "add", r"HKLM\SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate"
                        r"\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", "/v", "pv", "/t",
                        "REG_SZ", "/d", "120.0.2210.144", "/f"], env=self.entorno,
                       capture_output=True, check=True)
        vistas = self.paginas(ruta_windows(self.instalador), "/D=" + dir_,
                              desmarcar="Start Tavo KI")
        igual(vistas[-1], {"fin": 0}, "the install's exit status with the runtime")
        comprobar(not any("WebView2 Runtime is not installed" in "\n".join(v.get("pagina", []))
                          for v in vistas), "no runtime page when the runtime is installed")

        escribir(os.path.join(carpeta, "Screenshots", "captura.png"), b"\x89PNG")
        # Desde una copia, como hace el propio desinstalador, para leer sus páginas y su estado.
        copia = os.path.join(self.trabajo, "desinstalador-copia.exe")
        shutil.copy(os.path.join(carpeta, "uninstall.exe"), copia)
        vistas = self.paginas(ruta_windows(copia), "_?=" + dir_)
        igual(vistas[-1], {"fin": 0}, "the uninstall's exit status")
        cajas = [v["caja"] for v in vistas if "caja" in v]
        igual(len(cajas), 1, f"message boxes in {vistas}")
        caja = "\n".join(cajas[0])
        comprobar("These files are not part of the game" in caja and
                  "Screenshots\\captura.png" in caja, f"the box says what it kept: {cajas}")
        igual(sorted(arbol(carpeta)), ["Screenshots/", "Screenshots/captura.png"], "what is left")
        return "runtime page when missing, none when present; Start Tavo KI; the kept files' box"


def crear_certificados(carpeta):
    """Una raíz y un certificado de firma de código suyo, con la clave cifrada."""
    def openssl(*orden):
        subprocess.run(["openssl", *orden], cwd=carpeta, check=True, capture_output=True)
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-sha256", "-days", "30", "-subj", "/CN=TavoKI test signing root", "-keyout",
            "raiz.key", "-out", "raiz.pem", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    escribir(os.path.join(carpeta, "contrasena"), "una contraseña de prueba\n".encode())
    openssl("req", "-new", "-newkey", "rsa:2048", "-sha256", "-subj",
            "/CN=TavoKI Test Publisher/O=TavoKI", "-keyout", "firma.key", "-passout",
            "file:contrasena", "-out", "firma.csr")
    escribir(os.path.join(carpeta, "firma.ext"), b"basicConstraints=critical,CA:FALSE\n"
             b"keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    openssl("x509", "-req", "-in", "firma.csr", "-CA", "raiz.pem", "-CAkey", "raiz.key",
            "-CAcreateserial", "-days", "30", "-sha256", "-extfile", "firma.ext", "-out",
            "firma.pem")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--compilacion", required=True)
    parser.add_argument("--puerto", required=True, type=int)
    parser.add_argument("--juego", required=True, help="the test game, published as TavoKI.exe")
    parser.add_argument("--paginas", required=True, help="paginas_instalador.exe")
    args = parser.parse_args()
    entorno.al_recibir_senal_salir()
    trabajo = tempfile.mkdtemp(prefix="tavoki-instalador-")
    prueba = Prueba(args, trabajo)
    carpeta = os.path.join(trabajo, "Juegos ñandú", "Tavo KI")
    pasos = [
        ("firmas", prueba.firmas),
        ("instalacion", lambda: prueba.instalacion(carpeta)),
        ("llenado", lambda: prueba.llenado(carpeta)),
        ("reinstalacion", lambda: (prueba.cosas_del_jugador(carpeta), prueba.reinstalacion(carpeta))[1]),
        ("en_uso", lambda: prueba.en_uso(carpeta)),
        ("desinstalacion", lambda: prueba.desinstalacion(carpeta)),
        ("sin_estado", prueba.sin_estado),
        ("entrada_mala", prueba.entrada_mala),
        ("con_pantalla", lambda: prueba.con_pantalla(os.path.join(trabajo, "Con ratón", "Tavo KI"))),
    ]
    fallido = None
    try:
        inicio = time.monotonic()
        prueba.preparar()
        print(f"ok   preparation ({time.monotonic() - inicio:.1f} s)", flush=True)
        for nombre, paso in pasos:
            inicio = time.monotonic()
            try:
                resumen = paso()
            except Fallo as error:
                # Los pasos siguen a los anteriores: tras un fallo no se sigue.
                fallido = nombre
                print(f"FAIL {nombre}: {error}", flush=True)
                break
            print(f"ok   {nombre} ({time.monotonic() - inicio:.1f} s): {resumen}", flush=True)
    finally:
        prueba.banco.cerrar()
    if fallido:
        print(f"failed: {fallido}; files kept in {trabajo}")
        sys.exit(1)
    shutil.rmtree(trabajo, ignore_errors=True)


if __name__ == "__main__":
    main()
