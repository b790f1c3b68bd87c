#!/usr/bin/env python3
"""El lanzador real de Windows bajo wine, con un Xvfb propio, manejado por el runtime de
WebView2 de prueba (WebView2Loader.dll de esta carpeta) contra nginx en el bucle local.

  escenarios.py --compilacion BUILD_WINDOWS --puerto N --juego JUEGO.exe [--solo arranque,...]

N es el puerto con el que se compiló la copia de prueba del lanzador (TAVOKI_SUPLENTE_PUERTO).

Cada escenario escribe un guion (lo que hace la "página"), arranca TavoKI-Launcher.exe, lee el
registro del suplente (una línea JSON por llamada, respuesta, evento, navegación o caja) y el
estado de salida. Un hueco que el suplente no implementa (una trampa) o un fallo anotado por
él hace fallar el escenario. Las respuestas del puente se comparan con `tavoki-patch.exe call`.
"""
import argparse
import base64
import glob
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

AQUI = os.path.dirname(os.path.abspath(__file__))
RAIZ = os.path.abspath(os.path.join(AQUI, "..", "..", ".."))
sys.path.insert(0, os.path.join(RAIZ, "tests", "e2e"))
import entorno  # noqa: E402
import puertos  # noqa: E402

PAGINA = "https://tavoki.app/index.html"
TIPOS = {".html": "text/html; charset=utf-8", ".css": "text/css; charset=utf-8",
         ".js": "text/javascript; charset=utf-8", ".png": "image/png"}


class Fallo(Exception):
    pass


def comprobar(condicion, texto):
    if not condicion:
        raise Fallo(texto)


def igual(obtenido, esperado, que):
    if obtenido != esperado:
        raise Fallo(f"{que}: expected {esperado!r}, got {obtenido!r}")


def ruta_windows(ruta):
    return "Z:" + os.path.abspath(ruta).replace("/", "\\")


def leer(ruta):
    with open(ruta, "rb") as archivo:
        return archivo.read()


def escribir(ruta, datos):
    os.makedirs(os.path.dirname(ruta), exist_ok=True)
    with open(ruta, "wb") as archivo:
        archivo.write(datos)


def politica():
    resumen = base64.b64encode(hashlib.sha256(leer(os.path.join(RAIZ, "web", "main.js"))).digest())
    return ("default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            f"script-src 'self' 'sha256-{resumen.decode()}'")


def cabeceras(texto):
    return dict(linea.split(": ", 1) for linea in texto.split("\r\n") if linea)


class Ejecucion:
    """Una ejecución del lanzador: estado de salida, error estándar y registro del suplente."""

    def __init__(self, estado, salida, lineas):
        self.estado = estado
        self.salida = salida
        self.lineas = lineas

    def de(self, tipo, **campos):
        return [l for l in self.lineas
                if l["t"] == tipo and all(l.get(k) == v for k, v in campos.items())]

    def llamadas(self, metodo):
        return self.de("llamada", m=metodo)

    def posicion(self, linea):
        return self.lineas.index(linea)

    def mensajes(self):
        return [l["json"] for l in self.de("a_la_pagina")]

    def respuesta(self, id_):
        con_id = [m for m in self.mensajes() if isinstance(m, dict) and m.get("id") == id_]
        igual(len(con_id), 1, f"answers with id {id_}")
        return con_id[0]

    def sin_fallos(self):
        malas = [l for l in self.lineas if l["t"] in ("trampa", "fallo")]
        comprobar(not malas, "the stand-in recorded faults:\n  " +
                  "\n  ".join(json.dumps(l, ensure_ascii=False) for l in malas))


class Banco:
    def __init__(self, args, trabajo):
        self.compilacion = os.path.abspath(args.compilacion)
        self.suplente = os.path.join(self.compilacion, "webview2-suplente")
        self.trabajo = trabajo
        self.procesos = entorno.Procesos()
        self.servidor = None
        self.puerto = args.puerto
        self.juego = args.juego
        self.entorno = dict(os.environ, WINEPREFIX=os.path.join(self.compilacion, "wine"),
                            WINEDEBUG="-all", LC_ALL="C.UTF-8")

    def wine(self, *orden, **opciones):
        return subprocess.run(["wine", *orden], env=self.entorno, capture_output=True,
                              timeout=120, **opciones)

    def preparar(self):
        self.entorno["DISPLAY"] = entorno.xvfb(self.procesos, os.path.join(self.trabajo, "xvfb.log"))
        # Un wineserver que arrancó sin pantalla no muestra ventanas: uno nuevo, con este Xvfb.
        subprocess.run(["wineserver", "-k"], env=self.entorno, capture_output=True)
        self.publicar()
        self.arrancar_servidor()
        self.lanzador = leer(os.path.join(self.suplente, "TavoKI-Launcher.exe"))

    def publicar(self, propios=None):
        """El parche de los escenarios; con `propios`, también esos archivos del lanzador."""
        rng = random.Random(20)
        self.contenido = {
            "TavoKI.exe": leer(self.juego),
            "data/uno.bin": rng.randbytes(400_000),
            "data/dos.bin": rng.randbytes(150_000),
            "data/ñandú.txt": "¿sí?\n".encode() * 30,
            "System/tres.dll": rng.randbytes(90_000),
            "SystemEN/cuatro.ini": b"[x]\r\ny=1\r\n",
        }
        origen = os.path.join(self.trabajo, "origen")
        shutil.rmtree(origen, ignore_errors=True)
        for ruta, datos in {**self.contenido, **(propios or {})}.items():
            escribir(os.path.join(origen, ruta), datos)
        self.arbol = os.path.join(self.trabajo, "arbol")
        r = self.wine(os.path.join(self.compilacion, "tavoki-patch.exe"), "publish",
                      ruta_windows(origen), ruta_windows(self.arbol), "--sign",
                      ruta_windows(os.path.join(self.suplente, "clave-privada.pem")))
        comprobar(r.returncode == 0, f"publish: {r.stdout!r} {r.stderr!r}")

    def arrancar_servidor(self):
        # La raíz incrustada en la copia de prueba: el estado del servidor parte de ella.
        estado = os.path.join(self.trabajo, "servidor")
        os.makedirs(estado)
        for nombre in ("raiz.pem", "raiz.key", "servidor.pem", "servidor.key"):
            shutil.copy(os.path.join(self.suplente, "servidor", nombre), estado)
        motivo = puertos.impedimento(self.puerto)
        comprobar(motivo is None, f"{motivo}; configure the Windows build with another "
                  "-DTAVOKI_SUPLENTE_PUERTO")
        subprocess.run([os.path.join(RAIZ, "scripts", "servidor-parches"), "start", self.arbol,
                        estado, str(self.puerto)], check=True, capture_output=True)
        self.servidor = estado

    def cerrar(self):
        if self.servidor:
            subprocess.run([os.path.join(RAIZ, "scripts", "servidor-parches"), "stop",
                            self.servidor], capture_output=True)
        subprocess.run(["wineserver", "-k"], env=self.entorno, capture_output=True)
        self.procesos.terminar_todos()

    def carpeta(self, nombre, archivos=()):
        """Una carpeta de cliente con el lanzador, el suplente y algunos archivos del parche."""
        carpeta = os.path.join(self.trabajo, nombre)
        escribir(os.path.join(carpeta, "TavoKI-Launcher.exe"), self.lanzador)
        shutil.copy(os.path.join(self.suplente, "cargador", "WebView2Loader.dll"), carpeta)
        for ruta in archivos:
            escribir(os.path.join(carpeta, ruta), self.contenido[ruta])
        return carpeta

    def entorno_guion(self, datos, guion):
        """El entorno con el que el suplente sigue `guion`; éste y su registro van a `datos`."""
        registro = os.path.join(datos, "suplente.jsonl")
        escribir(os.path.join(datos, "guion.json"), json.dumps(guion).encode())
        return registro, dict(self.entorno,
                              TAVOKI_SUPLENTE_GUION=ruta_windows(os.path.join(datos, "guion.json")),
                              TAVOKI_SUPLENTE_REGISTRO=ruta_windows(registro))

    def lanzar(self, carpeta, guion, limite=90, datos=None):
        registro, entorno_lanzador = self.entorno_guion(datos or carpeta, guion)
        try:
            r = subprocess.run(["wine", ruta_windows(os.path.join(carpeta, "TavoKI-Launcher.exe"))],
                               env=entorno_lanzador, capture_output=True, timeout=limite, cwd="/")
        except subprocess.TimeoutExpired:
            raise Fallo(f"the launcher was still running after {limite} s; log: {registro}")
        lineas = []
        if os.path.exists(registro):
            with open(registro, encoding="utf-8") as archivo:
                lineas = [json.loads(l) for l in archivo if l.strip()]
        return Ejecucion(r.returncode, r.stderr.decode(errors="replace"), lineas)

    def tavoki_patch(self, carpeta_exe, *orden):
        """tavoki-patch.exe desde `carpeta_exe`, contra el mismo servidor: sus líneas."""
        exe = os.path.join(carpeta_exe, "tavoki-patch.exe")
        shutil.copy(os.path.join(self.compilacion, "tavoki-patch.exe"), exe)
        r = self.wine(exe, *orden, "--server", f"https://localhost:{self.puerto}/patch",
                      "--ca", ruta_windows(os.path.join(self.servidor, "raiz.pem")),
                      "--key", ruta_windows(os.path.join(self.suplente, "clave-publica.pem")))
        os.remove(exe)
        return r.stdout.decode().splitlines()

    def llamar(self, carpeta_exe, comando, argumentos):
        """La respuesta de `tavoki-patch.exe call`, como sobre: {"ok": valor} o {"error": texto}."""
        for linea in self.tavoki_patch(carpeta_exe, "call", comando, json.dumps(argumentos)):
            tipo, _, resto = linea.partition(" ")
            if tipo == "ok":
                return {"ok": json.loads(resto)}
            if tipo == "error":
                return {"error": resto}
        raise Fallo(f"tavoki-patch call {comando} gave no answer")

    def actualizar(self, carpeta):
        """`tavoki-patch.exe update --json`: sus progresos y su Resultado. Con clave de
        publicador, `call actualizar` en otro proceso que el de `comprobar` no vale (el
        manifiesto verificado se recuerda en el proceso): update hace los dos en uno."""
        lineas = [json.loads(l) for l in self.tavoki_patch(carpeta, "update", ruta_windows(carpeta),
                                                           "--json")]
        comprobar(lineas, "tavoki-patch update --json printed nothing")
        return lineas[:-1], {"ok": lineas[-1]}


def mensaje(id_, comando, argumentos=None, **extra):
    cuerpo = {"comando": comando, "argumentos": argumentos or {}}
    if id_ is not None:
        cuerpo["id"] = id_
    return [{"paso": "mensaje", "json": cuerpo, **extra}, *([{"paso": "esperar", "id": id_}]
                                                            if id_ is not None else [])]


# --- escenarios ------------------------------------------------------------------------------

def arranque(banco):
    """Ventana, ajustes, contenido del origen virtual y navegación a la página propia."""
    pedidos = ["https://tavoki.app/styles.css", "https://tavoki.app/main.js?v=1",
               "https://tavoki.app/logo.png", "https://tavoki.app/no-such-file.js",
               "https://example.com/styles.css"]
    guion = {"pasos": [*({"paso": "recurso", "uri": u} for u in pedidos), {"paso": "cerrar"}]}
    e = banco.lanzar(banco.carpeta("arranque"), guion)
    e.sin_fallos()
    igual(e.estado, 0, "exit status after window.close()")

    crear = e.llamadas("CreateCoreWebView2EnvironmentWithOptions")[0]
    comprobar(crear["carpeta_datos"].endswith("\\TavoKI\\WebView2"),
              f"user data folder under LOCALAPPDATA\\TavoKI\\WebView2: {crear['carpeta_datos']}")
    ventana = e.llamadas("CreateCoreWebView2Controller")[0]["ventana"]
    # Oculta hasta que la vista existe: si el controlador fallara, no se vería ninguna ventana.
    igual((ventana["clase"], ventana["titulo"], ventana["visible"]), ("TavoKI", "Tavo KI", False),
          "window class, title and visibility while the controller is created")
    igual(e.llamadas("Navigate")[0]["ventana_visible"], True, "the window shown with its view")
    escala = ventana["ppp"] / 96
    igual(ventana["interior"], [0, 0, round(880 * escala), round(560 * escala)], "client area")
    ex, tr = ventana["exterior"], ventana["trabajo"]
    desvio = [(ex[0] + ex[2]) // 2 - (tr[0] + tr[2]) // 2, (ex[1] + ex[3]) // 2 - (tr[1] + tr[3]) // 2]
    comprobar(all(abs(d) <= 1 for d in desvio), f"window centred on the work area, off by {desvio}")

    for metodo in ("put_IsStatusBarEnabled", "put_AreDevToolsEnabled",
                   "put_AreDefaultContextMenusEnabled", "put_AreHostObjectsAllowed",
                   "put_IsZoomControlEnabled", "put_AreBrowserAcceleratorKeysEnabled"):
        valores = [l["v"] for l in e.llamadas(metodo)]
        igual(valores, [False], f"{metodo} calls")
    igual([l["v"] for l in e.llamadas("AddWebResourceRequestedFilter")],
          [{"uri": "https://tavoki.app/*", "contexto": 0}], "resource filters")
    puente_js = leer(os.path.join(RAIZ, "src", "plataforma", "puente.js")).decode()
    igual([l["v"]["guion"] for l in e.llamadas("AddScriptToExecuteOnDocumentCreated")],
          [puente_js], "scripts added on document creation")
    limites = e.llamadas("put_Bounds")[0]["v"]
    igual(limites["limites"], limites["interior_padre"], "the view's bounds")
    igual(limites["limites"], ventana["interior"], "the view's bounds at creation")
    visible = e.llamadas("put_IsVisible")
    igual([l["v"] for l in visible], [True], "put_IsVisible calls")
    navegar = e.llamadas("Navigate")
    igual([l["v"] for l in navegar], [PAGINA], "Navigate calls")
    comprobar(e.posicion(e.llamadas("put_Bounds")[0]) < e.posicion(navegar[0]) and
              e.posicion(visible[0]) < e.posicion(navegar[0]), "bounds and visibility before Navigate")
    igual([(d["uri"], d["guiones"]) for d in e.de("documento")], [(PAGINA, [puente_js])],
          "documents started")

    recursos = {l["uri"]: l for l in e.de("recurso")}
    for uri in [PAGINA, *pedidos[:3]]:
        ruta = uri[len("https://tavoki.app"):].split("?")[0]
        r = recursos[uri]
        igual((r.get("codigo"), r.get("frase")), (200, "OK"), f"status of {uri}")
        igual(cabeceras(r["cabeceras"]), {"Content-Type": TIPOS[os.path.splitext(ruta)[1]],
                                          "Content-Security-Policy": politica(),
                                          "X-Content-Type-Options": "nosniff"}, f"headers of {uri}")
        igual(bytes.fromhex(r["cuerpo"]), leer(os.path.join(RAIZ, "web", ruta[1:])), f"bytes of {uri}")
    falta = recursos[pedidos[3]]
    igual((falta.get("codigo"), falta.get("frase"), bytes.fromhex(falta["cuerpo"])),
          (404, "Not Found", b"Not found"), "a missing path")
    igual(cabeceras(falta["cabeceras"])["Content-Type"], "text/plain; charset=utf-8",
          "type of the 404")
    igual(recursos[pedidos[4]]["filtrado"], False, "a request outside the origin reaches the shell")
    return "window 880x560 centred; settings; content with headers and bytes; 404; exit 0"


def puente(banco):
    """Las llamadas que hace puente.js, respondidas como `tavoki-patch call`."""
    presentes = ["TavoKI.exe", "data/dos.bin", "SystemEN/cuatro.ini"]
    carpeta = banco.carpeta("puente", presentes)
    espejo = banco.carpeta("puente-espejo", presentes)
    escribir(os.path.join(carpeta, "System", "tres.dll"), b"otra version")
    escribir(os.path.join(espejo, "System", "tres.dll"), b"otra version")
    dir_, dir_espejo = ruta_windows(carpeta), ruta_windows(espejo)

    carpeta_esperada = banco.llamar(carpeta, "carpeta_cliente", {})
    plan = banco.llamar(espejo, "comprobar", {"dir": dir_espejo, "forzar": False})
    desconocido = banco.llamar(espejo, "no_existe", {})
    eventos_esperados, resultado = banco.actualizar(espejo)

    pasos = [*mensaje(1, "carpeta_cliente"),
             *mensaje(2, "comprobar", {"dir": dir_, "forzar": False}),
             *mensaje(3, "actualizar", {"dir": dir_, "plan": "$ok:2"}),
             *mensaje(4, "no_existe"),
             *mensaje(5, "carpeta_cliente", origen="https://example.com/"),
             *mensaje(None, "carpeta_cliente"),
             *mensaje(6, "no_existe"),
             {"paso": "cerrar"}]
    e = banco.lanzar(carpeta, {"pasos": pasos})
    e.sin_fallos()
    igual(e.estado, 0, "exit status after window.close()")

    igual({k: v for k, v in e.respuesta(1).items() if k != "id"}, carpeta_esperada, "carpeta_cliente")
    igual({k: v for k, v in e.respuesta(2).items() if k != "id"}, plan, "comprobar's plan")
    igual({k: v for k, v in e.respuesta(4).items() if k != "id"}, desconocido, "an unknown command")
    igual(e.respuesta(5), {"id": 5, "error": "Command carpeta_cliente is not allowed on this page"},
          "a message from another origin")
    mensajes = e.mensajes()
    igual([m["id"] for m in mensajes if "id" in m], [1, 2, 3, 4, 5, 6],
          "answers in order, none for the message without an id")

    # actualizar: cada progreso, en orden y antes de su Resultado, por el mismo canal.
    i2, i3 = mensajes.index(e.respuesta(2)), mensajes.index(e.respuesta(3))
    eventos = [m for m in mensajes if "evento" in m]
    igual([m for m in mensajes[i2 + 1:i3]], eventos, "progress events between the plan and the Result")
    comprobar(all(m["evento"] == "progreso" for m in eventos), f"event names: {eventos}")
    cargas = [m["carga"] for m in eventos]
    igual([c["hechos"] for c in cargas], list(range(1, len(eventos_esperados) + 1)),
          "progress counts (as tavoki-patch call)")
    clave = lambda c: (c["archivo"], c.get("error"), c["total"], c["bytes_total"])  # noqa: E731
    igual(sorted(map(clave, cargas)), sorted(map(clave, eventos_esperados)),
          "progress events (as tavoki-patch call)")
    igual({k: v for k, v in e.respuesta(3).items() if k != "id"}, resultado, "actualizar's Result")
    for ruta, datos in banco.contenido.items():
        comprobar(leer(os.path.join(carpeta, ruta)) == datos, f"{ruta} after the update")
    return (f"{len(eventos)} progress events then the Result on one channel; answers equal "
            "tavoki-patch call; foreign origin refused; no-id ignored")


def navegacion(banco):
    """Sólo el origen propio, en el marco principal y en los marcos; ninguna ventana nueva;
    F5, Ctrl+R, Ctrl+P y Ctrl+F no hacen nada."""
    # clang-format off
    casos = [  # uri, marco, cancelada
        ("https://example.com/", False, True),
        ("https://example.com/marco.html", True, True),
        ("http://tavoki.app/index.html", False, True),
        ("https://tavoki.app.example.com/", True, True),
        ("https://tavoki.app/index.html#otra", False, False),
        ("https://tavoki.app/logo.png", True, False),
    ]
    # clang-format on
    teclas = ["F5", "Ctrl+R", "Ctrl+P", "Ctrl+F"]
    pasos = [*({"paso": "navegar", "uri": u, "marco": m} for u, m, _ in casos),
             {"paso": "ventana_nueva", "uri": "https://example.com/"},
             {"paso": "ventana_nueva", "uri": "https://tavoki.app/index.html"},
             *({"paso": "tecla", "tecla": t} for t in teclas),
             *mensaje(1, "no_existe"),
             {"paso": "cerrar"}]
    e = banco.lanzar(banco.carpeta("navegacion"), {"pasos": pasos})
    e.sin_fallos()
    igual(e.estado, 0, "exit status after window.close()")
    igual([(l["tecla"], l["efecto"]) for l in e.de("tecla")], [(t, "none") for t in teclas],
          "browser keys")
    vistas = [(l["uri"], l["marco"], l["cancelada"]) for l in e.de("navegacion")
              if not l["desde_shell"]]
    igual(vistas, casos, "navigations (uri, frame, cancelled)")
    igual([l["atendida"] for l in e.de("ventana_nueva")], [True, True], "new windows handled")
    igual(len(e.de("documento")), 2, "documents (the page and the allowed navigation)")
    igual(e.respuesta(1)["id"], 1, "the bridge answers after the navigations")
    return "foreign pages cancelled (main and frames), own allowed; new windows handled; keys off"


def juego(banco):
    """`jugar` arranca TavoKI.exe (ShellExecute "runas") y el lanzador sale con 0 después."""
    carpeta = banco.carpeta("juego", ["TavoKI.exe"])
    pasos = [*mensaje(1, "jugar", {"dir": ruta_windows(carpeta)}), {"paso": "pausa", "ms": 30000}]
    inicio = time.monotonic()
    e = banco.lanzar(carpeta, {"pasos": pasos})
    duracion = time.monotonic() - inicio
    e.sin_fallos()
    igual(e.respuesta(1), {"id": 1, "ok": None}, "jugar's answer")
    igual(e.estado, 0, "exit status after the game started")
    comprobar(not e.de("cierre_pedido") and not e.de("fin_guion"),
              "the launcher ended by itself, before the scenario's pause")
    marca = os.path.join(carpeta, "arranque.txt")
    limite = time.monotonic() + 20
    while not os.path.exists(marca) and time.monotonic() < limite:
        time.sleep(0.1)
    comprobar(os.path.exists(marca), "TavoKI.exe left no marker")
    carpeta_juego, linea = leer(marca).decode().splitlines()
    igual(carpeta_juego.lower().rstrip("\\"), ruta_windows(carpeta).lower(), "the game's working folder")
    exe = ruta_windows(os.path.join(carpeta, "TavoKI.exe")).lower()
    igual(linea.strip().strip('"').lower(), exe, "the game's command line (no arguments)")
    return f"TavoKI.exe started in its folder with no arguments; launcher ended 0 ({duracion:.1f} s run)"


def registro_lanzador(banco):
    """El registro del lanzador en %LOCALAPPDATA%\\TavoKI\\logs del prefijo de wine."""
    rutas = glob.glob(os.path.join(banco.entorno["WINEPREFIX"], "drive_c", "users", "*", "AppData",
                                   "Local", "TavoKI", "logs", "launcher.log"))
    return "".join(leer(r).decode(errors="replace") for r in sorted(rutas))


def fin(banco):
    """Cómo acaba: window.close(), el proceso de la página que muere, el controlador que no se
    crea."""
    # clang-format off
    casos = [  # nombre, guion, estado, comienzo del texto de la caja (None: ninguna caja)
        ("window.close()", {"pasos": [{"paso": "cerrar"}]}, 0, None),
        ("render process exited", {"pasos": [{"paso": "proceso_fallido", "tipo": 1},
                                             {"paso": "pausa", "ms": 30000}]}, 1,
         "Tavo KI stopped unexpectedly.\n\nThe page's web process ended (kind 1)."),
        ("browser process exited", {"pasos": [{"paso": "proceso_fallido", "tipo": 0},
                                              {"paso": "pausa", "ms": 30000}]}, 1,
         "Tavo KI stopped unexpectedly.\n\nThe page's web process ended (kind 0)."),
        ("controller not created", {"controlador": "0x80004005"}, 101,
         "Tavo KI could not start.\n\nThe launcher window could not be created: "),
    ]
    # clang-format on
    fallos = []
    for nombre, guion, estado, caja in casos:
        antes = registro_lanzador(banco)
        e = banco.lanzar(banco.carpeta("fin-" + nombre.split()[0].strip(".()")), guion)
        try:
            # El registro del lanzador, bajo %LOCALAPPDATA%, nombra el fallo con su tipo.
            nuevo = registro_lanzador(banco)[len(antes):]
            comprobar("TavoKI-Launcher " in nuevo and " started: server https://localhost:" in nuevo,
                      f"the start in the launcher's log: {nuevo!r}")
            pasos = guion.get("pasos", [])
            if pasos and pasos[0]["paso"] == "proceso_fallido":
                comprobar(f"web view process failed: kind {pasos[0]['tipo']}" in nuevo,
                          f"the process failure's kind in the launcher's log: {nuevo!r}")
            if "controlador" in guion:
                comprobar("the launcher window could not be created: " in nuevo and
                          "HRESULT 0x80004005" in nuevo,
                          f"the controller's HRESULT in the launcher's log: {nuevo!r}")
            e.sin_fallos()
            cajas = e.de("caja")
            if caja:
                igual(len(cajas), 1, "message boxes")
                igual(cajas[0]["titulo"], "Tavo KI", "the box's title")
                comprobar(cajas[0]["texto"].replace("\r\n", "\n").startswith(caja),
                          f"the box's text: {cajas[0]['texto']!r}")
            else:
                igual(cajas, [], "message boxes")
            igual(e.estado, estado, "exit status")
        except Fallo as error:
            fallos.append(f"{nombre}: {error} (stderr: {e.salida.strip()!r})")
    comprobar(not fallos, "\n  ".join(fallos))
    return "; ".join(f"{n} -> {s}" + (" with the box" if c else "") for n, _, s, c in casos)


def autoactualizacion(banco):
    """Un parche con otro TavoKI-Launcher.exe y otro WebView2Loader.dll, o sólo con otro
    cargador: se sustituyen cargados, el lanzador nuevo arranca solo y comprueba al día."""
    # Otros bytes, el mismo programa: un PE corre igual con bytes de más al final.
    cargador = leer(os.path.join(banco.suplente, "cargador", "WebView2Loader.dll"))
    casos = [  # nombre, archivos propios que trae el parche
        ("exe-y-cargador", {"TavoKI-Launcher.exe": banco.lanzador + b"otra marca",
                            "WebView2Loader.dll": cargador + b"otra marca"}),
        # Sólo el cargador: el reinicio prueba que el cargado se reconoció como propio.
        ("cargador", {"WebView2Loader.dll": cargador + b"otra marca 2"}),
    ]
    try:
        for nombre, propios in casos:
            try:
                autoactualizar(banco, nombre, propios)
            except Fallo as error:
                raise Fallo(f"{nombre}: {error}") from None
    finally:
        banco.publicar()
    return ("exe and loader, then the loader alone, replaced while loaded; A ended 0, B started "
            "by itself and found the folder up to date")


def autoactualizar(banco, nombre, propios):
    banco.publicar(propios)
    carpeta = banco.carpeta("autoactualizacion-" + nombre, banco.contenido)
    dir_ = ruta_windows(carpeta)
    # A actualiza y vuelve a arrancar antes de acabar su pausa; B, el nuevo, corre el mismo
    # guion: comprueba, no tiene nada que sustituir y cierra tras la pausa.
    pasos = [*mensaje(1, "comprobar", {"dir": dir_, "forzar": False}),
             *mensaje(2, "actualizar", {"dir": dir_, "plan": "$ok:1"}),
             {"paso": "pausa", "ms": 8000}, {"paso": "cerrar"}]
    todo = banco.lanzar(carpeta, {"pasos": pasos})
    igual(todo.estado, 0, "exit status of launcher A")
    # wine puede volver sólo cuando B, que hereda su salida, también acaba: las líneas de
    # cada uno, por su proceso.
    pid_a = todo.lineas[0]["pid"]
    e = Ejecucion(todo.estado, todo.salida, [l for l in todo.lineas if l["pid"] == pid_a])
    e.sin_fallos()
    comprobar(not e.de("cierre_pedido"), "A reached the end of its pause instead of restarting")
    plan_a = e.respuesta(1)["ok"]
    igual(sorted(p["path"] for p in plan_a["pendientes"]), sorted(propios),
          "A's plan: its own running files checked like any other")
    igual(e.respuesta(2)["ok"]["mensaje"], f"{len(propios)} file(s) updated", "A's Result")

    registro = os.path.join(carpeta, "suplente.jsonl")
    limite = time.monotonic() + 60
    lineas_b = []
    while time.monotonic() < limite:
        with open(registro, encoding="utf-8") as archivo:
            lineas = [json.loads(l) for l in archivo if l.strip()]
        lineas_b = [l for l in lineas if l["pid"] != pid_a]
        if any(l["t"] == "cierre_pedido" for l in lineas_b):
            break
        time.sleep(0.2)
    comprobar(lineas_b, "no launcher started after A ended")
    b = Ejecucion(None, "", lineas_b)
    b.sin_fallos()
    comprobar(b.de("cierre_pedido"), "launcher B did not run its scenario to the end")
    plan_b = b.respuesta(1)["ok"]
    igual((plan_b["pendientes"], plan_b["al_dia"]), ([], len(banco.contenido) + len(propios)),
          "B's check: up to date")
    igual(b.respuesta(2)["ok"]["mensaje"], "0 file(s) updated", "B's Result")
    for ruta, datos in propios.items():
        comprobar(leer(os.path.join(carpeta, ruta)) == datos, f"{ruta} after the update")
    # Los apartados de A los borra B al arrancar o, si A aún no había acabado, antes de su
    # comprobación.
    apartados = [n for n in os.listdir(carpeta) if n.endswith(".tavo-old")]
    igual(apartados, [], "aside files after B's start")


ESCENARIOS = {"arranque": arranque, "puente": puente, "navegacion": navegacion, "juego": juego,
              "fin": fin, "autoactualizacion": autoactualizacion}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--compilacion", required=True)
    parser.add_argument("--puerto", required=True, type=int)
    parser.add_argument("--juego", required=True, help="the test game, published as TavoKI.exe")
    parser.add_argument("--solo", default=",".join(ESCENARIOS))
    args = parser.parse_args()
    entorno.al_recibir_senal_salir()
    trabajo = tempfile.mkdtemp(prefix="tavoki-suplente-")
    banco = Banco(args, trabajo)
    fallidos = []
    try:
        banco.preparar()
        for nombre in args.solo.split(","):
            inicio = time.monotonic()
            try:
                resumen = ESCENARIOS[nombre](banco)
                print(f"ok   {nombre} ({time.monotonic() - inicio:.1f} s): {resumen}", flush=True)
            except Fallo as error:
                fallidos.append(nombre)
                print(f"FAIL {nombre}: {error}", flush=True)
    finally:
        banco.cerrar()
    if fallidos:
        print(f"failed: {', '.join(fallidos)}; logs kept in {trabajo}")
        sys.exit(1)
    shutil.rmtree(trabajo, ignore_errors=True)


if __name__ == "__main__":
    main()
