#!/usr/bin/env python3
"""tavoki-patch.exe con wine contra nginx en el bucle local, comparado con el de Linux.

  tavoki_patch_wine.py --exe EXE --almacen EXE --linux BIN --servidor SCRIPT --wine ENVOLTORIO
                       --prefijo DIR

Publica, comprueba (normal y forzada, --json), actualiza una carpeta vacía, reanuda tras matar
el proceso a mitad de un archivo, rechaza un servidor de otra raíz aunque esa raíz esté en el
almacén de wine, y una redirección a http; hace una clave y firma un parche que openssl acepta,
y rechaza las firmas que no valen. Los planes y los errores son los del binario de Linux, byte a
byte. Wine sólo entiende bien las rutas de Windows: las carpetas van como Z:\\...
"""
import argparse
import email.utils
import glob
import hashlib
import http.server
import json
import os
import random
import re
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time

GRANDE = 24 << 20
# Wine lee los argumentos con el juego de caracteres del entorno: UTF-8, como los nombres.
ENTORNO_WINE = dict(os.environ, LC_ALL="C.UTF-8")


# Las líneas que la última orden de tavoki-patch.exe dejó en su registro (las mismas que
# --verbose): un fallo las muestra, y un fallo de vez en cuando nombra su causa a la primera.
ULTIMOS_REGISTROS = [""]



def objetos_publicados(arbol):
    """Cada archivo bajo objects/, por su ruta relativa, con su contenido."""
    raiz = os.path.join(arbol, "objects")
    objetos = {}
    for carpeta, _, nombres in os.walk(raiz):
        for nombre in nombres:
            ruta = os.path.join(carpeta, nombre)
            objetos[os.path.relpath(ruta, raiz)] = leer(ruta)
    return objetos

def fallo(texto):
    print("FAIL: " + texto, file=sys.stderr)
    if ULTIMOS_REGISTROS[0]:
        print("the exe's diagnostic records of that step:\n" + ULTIMOS_REGISTROS[0], file=sys.stderr)
    sys.exit(1)


def registro_prefijo(prefijo):
    """El registro de tavoki-patch.exe en %LOCALAPPDATA%\\TavoKI\\logs del prefijo de wine."""
    rutas = glob.glob(os.path.join(prefijo, "drive_c", "users", "*", "AppData", "Local", "TavoKI",
                                   "logs", "launcher.log"))
    return "".join(leer(r).decode(errors="replace") for r in sorted(rutas))


def sha(datos):
    return hashlib.sha256(datos).hexdigest()


def ruta_windows(ruta):
    return "Z:" + os.path.abspath(ruta).replace("/", "\\")


def escribir(raiz, relativa, datos):
    ruta = os.path.join(raiz, relativa)
    os.makedirs(os.path.dirname(ruta), exist_ok=True)
    with open(ruta, "wb") as f:
        f.write(datos)


def leer(ruta):
    with open(ruta, "rb") as f:
        return f.read()


def puerto_libre():
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
    import puertos
    return puertos.del_sistema()


class Banco:
    def __init__(self, args):
        self.args = args
        self.tmp = tempfile.mkdtemp(prefix="tavoki-wine-")
        self.servidores = []

    def exe(self, *argumentos):
        return self.windows(self.args.exe, *argumentos)

    def windows(self, programa, *argumentos):
        orden = [self.args.wine, self.args.prefijo, programa, *argumentos]
        antes = len(registro_prefijo(self.args.prefijo))
        r = subprocess.run(orden, capture_output=True, timeout=300, env=ENTORNO_WINE)
        ULTIMOS_REGISTROS[0] = registro_prefijo(self.args.prefijo)[antes:]
        return r

    def linux(self, *argumentos):
        """None sin construcción de Linux: no hay con qué comparar."""
        if self.args.linux is None:
            return None
        return subprocess.run([self.args.linux, *argumentos], capture_output=True, timeout=300,
                              env=dict(os.environ, XDG_STATE_HOME=os.path.join(self.tmp, "estado")))

    def servir(self, arbol, nombre, extra=""):
        """nginx con una raíz propia en un puerto libre: (puerto, raiz.pem, carpeta de estado).
        En `extra` (configuración de más), PUERTO es ese puerto."""
        estado = os.path.join(self.tmp, nombre)
        os.makedirs(estado)
        puerto = puerto_libre()
        with open(os.path.join(estado, "extra.conf"), "w") as f:
            f.write(extra.replace("PUERTO", str(puerto)))
        r = subprocess.run([self.args.servidor, "start", arbol, estado, str(puerto)],
                           capture_output=True, text=True)
        if r.returncode != 0:
            fallo("servidor-parches start: " + r.stderr)
        self.servidores.append(estado)
        return puerto, r.stdout.strip().splitlines()[-1], estado

    def cerrar(self):
        for estado in self.servidores:
            subprocess.run([self.args.servidor, "stop", estado], capture_output=True)
        shutil.rmtree(self.tmp, ignore_errors=True)


def red(puerto, raiz, base="patch"):
    return ["--server", f"https://localhost:{puerto}/{base}", "--ca", raiz]


def igual_que_linux(banco, descripcion, windows, linux):
    """Mismo código, misma salida y mismo error en los dos binarios."""
    if linux is None:
        return
    for nombre, a, b in (("status", windows.returncode, linux.returncode),
                         ("stdout", windows.stdout, linux.stdout),
                         ("stderr", windows.stderr, linux.stderr)):
        if a != b:
            fallo(f"{descripcion}: {nombre} differs from Linux:\n  windows {a!r}\n  linux   {b!r}")


def main():
    parser = argparse.ArgumentParser()
    for opcion in ("--exe", "--almacen", "--linux", "--servidor", "--wine", "--prefijo"):
        parser.add_argument(opcion, required=True)
    args = parser.parse_args()
    if not os.access(args.linux, os.X_OK):
        # scripts/windows-build solo, en una copia recién sacada: lo demás se prueba igual.
        print(f"no Linux tavoki-patch at {args.linux}: the comparison with Linux is skipped")
        args.linux = None
    banco = Banco(args)
    try:
        probar(banco)
    finally:
        banco.cerrar()


def probar(banco):
    rng = random.Random(14)
    contenido = {
        "TavoKI.exe": rng.randbytes(300_000),
        "data/grande.bin": rng.randbytes(GRANDE),
        "data/ñandú/canción.txt": "¿sí?\n".encode() * 50,
        "data/vacío": b"",
        "System/b.dll": rng.randbytes(200_000),
        "SystemEN/texto.ini": b"[x]\r\ny=1\r\n",
    }
    origen = os.path.join(banco.tmp, "origen")
    for p, d in contenido.items():
        escribir(origen, p, d)

    # publish: el mismo manifiesto que el de Linux.
    arbol = os.path.join(banco.tmp, "arbol")
    arbol_linux = os.path.join(banco.tmp, "arbol-linux")
    sello = ["--generated", "2026-12-01T10:00:00Z"]
    r = banco.exe("publish", ruta_windows(origen), ruta_windows(arbol), *sello)
    if r.returncode != 0:
        fallo(f"publish: {r.stdout!r} {r.stderr!r}")
    if banco.linux("publish", origen, arbol_linux, *sello) is not None:
        if leer(os.path.join(arbol, "manifest.json")) != leer(os.path.join(arbol_linux, "manifest.json")):
            fallo("the manifest published by the exe differs from Linux's")
        # La forma troceada también: el mismo zstd con los mismos parámetros da los mismos bytes.
        if objetos_publicados(arbol) != objetos_publicados(arbol_linux):
            fallo("the objects and indexes published by the exe differ from Linux's")
    for p, d in contenido.items():
        if leer(os.path.join(arbol, "files", p)) != d:
            fallo(f"publish: files/{p} differs from its source")
    if not objetos_publicados(arbol):
        fallo("publish wrote no objects")
    print("publish: manifest, objects and indexes equal to Linux's")

    # El archivo grande llega despacio: da tiempo a matar la actualización a mitad.
    grande = os.path.join(arbol, "files", "data", "grande.bin")
    extra = (f'location = /patch/files/data/grande.bin {{ alias "{grande}"; limit_rate 3m; }}\n'
             # Salto a http (rechazado) y a https (seguido), para el manifiesto.
             "location = /a-http/patch/manifest.json { return 302 http://localhost:PUERTO/patch/manifest.json; }\n"
             "location = /a-https/patch/manifest.json { return 302 https://localhost:PUERTO/patch/manifest.json; }\n")
    puerto, raiz, estado = banco.servir(arbol, "servidor", extra)
    mi_red = red(puerto, raiz)

    # update en una carpeta vacía, con --json; luego check normal y forzado: al día.
    cliente = os.path.join(banco.tmp, "cliente")
    os.makedirs(cliente)
    r = banco.exe("update", ruta_windows(cliente), "--json", *mi_red)
    lineas = r.stdout.decode().splitlines()
    if r.returncode != 0 or not lineas or not json.loads(lineas[-1]).get("ok"):
        fallo(f"update into an empty folder ({r.returncode}): {r.stdout[-2000:]!r} {r.stderr!r}")
    if b"\r\n" in r.stdout:
        fallo("the exe's output has CRLF line ends")
    for p, d in contenido.items():
        if leer(os.path.join(cliente, p)) != d:
            fallo(f"update: {p} is not the published file")
    for forzada in ([], ["--force"]):
        w = banco.exe("check", ruta_windows(cliente), "--json", *forzada, *mi_red)
        plan = json.loads(w.stdout) if w.returncode == 0 else fallo(f"check: {w.stderr!r}")
        if plan["pendientes"] or plan["al_dia"] != len(contenido):
            fallo(f"check {forzada} after the update: {plan}")
    print(f"update: {len(contenido)} files into an empty folder, check up to date")

    # Una carpeta a medias: el plan (normal y forzado) es el de Linux en la misma carpeta. Su
    # nombre no es ASCII: el programa lo lee de la línea de órdenes en UTF-16.
    mezcla = os.path.join(banco.tmp, "mezcla ñandú")
    shutil.copytree(cliente, mezcla)
    escribir(mezcla, "System/b.dll", b"otra version")
    os.remove(os.path.join(mezcla, "data", "ñandú", "canción.txt"))
    escribir(mezcla, "data/sobra.bin", b"no listado")
    escribir(mezcla, "SystemEN/también.txt", b"no listado")
    for forzada in ([], ["--force"]):
        w = banco.exe("check", ruta_windows(mezcla), "--json", *forzada, *mi_red)
        l = banco.linux("check", mezcla, "--json", *forzada, *mi_red)
        igual_que_linux(banco, f"check {forzada}", w, l)
        plan = json.loads(w.stdout)
        if (plan["nuevos"], plan["distintos"], len(plan["sobrantes"])) != (1, 1, 2):
            fallo(f"check {forzada} of the mixed folder: {plan}")
        w = banco.exe("check", ruta_windows(mezcla), *forzada, *mi_red)
        l = banco.linux("check", mezcla, *forzada, *mi_red)
        igual_que_linux(banco, f"check {forzada} (text)", w, l)
    print("check: plans (normal, forced, JSON and text) equal to Linux's")

    # Muerto a mitad del archivo grande, la siguiente ejecución reanuda con Range.
    reanudar = os.path.join(banco.tmp, "reanudar")
    os.makedirs(reanudar)
    parte = os.path.join(reanudar, "data", f"grande.bin.{sha(contenido['data/grande.bin'])[:8]}.part")
    orden = [banco.args.wine, banco.args.prefijo, banco.args.exe, "update",
             ruta_windows(reanudar), "--json", *mi_red]
    proceso = subprocess.Popen(orden, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=ENTORNO_WINE)
    fin = time.monotonic() + 120
    largo = 0
    while time.monotonic() < fin and proceso.poll() is None:
        largo = os.path.getsize(parte) if os.path.exists(parte) else 0
        if largo >= GRANDE // 4:
            break
        time.sleep(0.02)
    proceso.send_signal(signal.SIGKILL)
    proceso.wait()
    time.sleep(0.5)
    largo = os.path.getsize(parte) if os.path.exists(parte) else 0
    if not 0 < largo < GRANDE:
        fallo(f"the temporary file after the kill holds {largo} bytes")
    if leer(parte) != contenido["data/grande.bin"][:largo]:
        fallo("the temporary file is not a prefix of the published file")
    with open(os.path.join(estado, "access.log")) as f:
        antes = len(f.readlines())
    r = banco.exe("update", ruta_windows(reanudar), "--json", *mi_red)
    if r.returncode != 0:
        fallo(f"update after the kill: {r.stdout[-2000:]!r} {r.stderr!r}")
    with open(os.path.join(estado, "access.log")) as f:
        nuevas = f.readlines()[antes:]
    pedidas = [(m.group(2), m.group(1)) for m in
               (re.search(r'"GET /patch/files/data/grande.bin HTTP/[\d.]+" (\d+) \d+ range="([^"]*)"', l)
                for l in nuevas) if m]
    if not pedidas or pedidas[0] != (f"bytes={largo}-", "206"):
        fallo(f"the second update asked for data/grande.bin with {pedidas}, expected bytes={largo}- and 206")
    if leer(os.path.join(reanudar, "data", "grande.bin")) != contenido["data/grande.bin"]:
        fallo("the resumed file is not the published one")
    print(f"resume: killed with {largo} of {GRANDE} bytes; resumed with Range bytes={largo}- (206)")

    # Un servidor bajo otra raíz: rechazado aunque esa raíz esté en el almacén de wine.
    puerto_ajeno, raiz_ajena, _ = banco.servir(arbol, "ajeno")
    instalar_raiz(banco, raiz_ajena)
    w = banco.exe("check", ruta_windows(cliente), "--json", *red(puerto_ajeno, raiz))
    l = banco.linux("check", cliente, "--json", *red(puerto_ajeno, raiz))
    igual_que_linux(banco, "a server under a foreign root", w, l)
    if w.returncode != 1 or not w.stderr.startswith(b"Could not reach the patch server: "):
        fallo(f"a server under a foreign root was not refused: {w.returncode} {w.stderr!r}")
    w = banco.exe("check", ruta_windows(cliente), "--json", *red(puerto_ajeno, raiz_ajena))
    if w.returncode != 0:
        fallo(f"the foreign server with its own root: {w.stderr!r}")
    print("foreign root: refused (root in wine's store), accepted when given with --ca")

    # Redirecciones: a http, rechazada; a https, seguida.
    w = banco.exe("check", ruta_windows(cliente), "--json", *red(puerto, raiz, "a-http/patch"))
    l = banco.linux("check", cliente, "--json", *red(puerto, raiz, "a-http/patch"))
    igual_que_linux(banco, "a redirect to http", w, l)
    if w.returncode != 1 or b"error following redirect" not in w.stderr:
        fallo(f"a redirect to plain http was not refused: {w.returncode} {w.stderr!r}")
    w = banco.exe("check", ruta_windows(cliente), "--json", *red(puerto, raiz, "a-https/patch"))
    if w.returncode != 0:
        fallo(f"a redirect to https was not followed: {w.stderr!r}")
    print("redirects: to http refused, to https followed")

    probar_doctor(banco, arbol, cliente, puerto, raiz, estado, puerto_ajeno)
    probar_firmas(banco, origen_firmado(banco))


CLAVE_RUNTIME = (r"HKLM\SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients"
                 r"\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}")


class ServidorDesfasado:
    """manifest.json por HTTPS con la cabecera Date corrida `desfase` segundos: el reloj de wine
    es el de la máquina, y nginx siempre dice la hora buena."""

    def __init__(self, arbol, estado, desfase):
        manifiesto = leer(os.path.join(arbol, "manifest.json"))

        class Manejador(http.server.BaseHTTPRequestHandler):
            def date_time_string(self, timestamp=None):
                return email.utils.formatdate(time.time() + desfase, usegmt=True)

            def do_GET(self):
                if self.path != "/patch/manifest.json":
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(manifiesto)))
                self.end_headers()
                self.wfile.write(manifiesto)

            def log_message(self, *args):
                pass

        self.servidor = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Manejador)
        contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        contexto.load_cert_chain(os.path.join(estado, "servidor.pem"),
                                 os.path.join(estado, "servidor.key"))
        self.servidor.socket = contexto.wrap_socket(self.servidor.socket, server_side=True)
        self.puerto = self.servidor.server_address[1]
        threading.Thread(target=self.servidor.serve_forever, daemon=True).start()

    def cerrar(self):
        self.servidor.shutdown()
        self.servidor.server_close()


def probar_doctor(banco, arbol, cliente, puerto, raiz, estado, puerto_ajeno):
    """doctor en Windows: su paso y su código, como en Linux donde wine puede mostrarlo."""
    # Un nginx con su certificado caducado desde ayer, bajo la misma raíz.
    puerto_caducado, raiz_caducada, estado_caducado = banco.servir(arbol, "caducado")
    subprocess.run([os.path.join(os.path.dirname(banco.args.servidor), "certificados-localhost"),
                    estado_caducado, "--caducado"], check=True)
    subprocess.run([banco.args.servidor, "reload", estado_caducado], check=True)
    desfasado = ServidorDesfasado(arbol, estado, -3 * 86400)
    red_desfasada = red(desfasado.puerto, raiz)
    cliente_w = ruta_windows(cliente)
    casos = [  # nombre, carpeta, red, primer paso que falla (None: ninguno), parte de su línea
        ("good setup", cliente_w, red(puerto, raiz), None, None),
        ("no server", cliente_w, red(puerto_libre(), raiz), "connect", "connection refused"),
        ("foreign root", cliente_w, red(puerto_ajeno, raiz), "tls", "unknown authority"),
        ("expired certificate", cliente_w, red(puerto_caducado, raiz_caducada), "tls",
         "certificate expired"),
        ("clock far off", cliente_w, red_desfasada, "clock", "local clock ahead by"),
        # Ni root escribe en /proc.
        ("unwritable folder", r"Z:\proc", red(puerto, raiz), "folder", "not writable"),
        ("missing folder", r"Z:\nada\aqui", red(puerto, raiz), "folder", "not found"),
        ("no WebView2 runtime", cliente_w, red(puerto, raiz), "webview2", "not installed"),
    ]
    # El runtime "instalado" para todos los casos menos el último, que lo quita.
    if banco.windows("reg", "add", CLAVE_RUNTIME, "/v", "pv", "/t", "REG_SZ", "/d",
                     "120.0.2210.144", "/f").returncode != 0:
        fallo("doctor: reg add of the WebView2 runtime's key failed")
    try:
        for nombre, carpeta, su_red, paso, causa in casos:
            if paso == "webview2" and banco.windows("reg", "delete", CLAVE_RUNTIME,
                                                    "/f").returncode != 0:
                fallo(f"doctor, {nombre}: reg delete failed")
            w = banco.exe("doctor", carpeta, "--json", *su_red)
            try:
                informe = json.loads(w.stdout)
            except ValueError:
                fallo(f"doctor, {nombre}: not JSON: {w.stdout!r} {w.stderr!r}")
            if informe["first_failure"] != paso or w.returncode != (0 if paso is None else 1):
                fallo(f"doctor, {nombre}: {w.returncode} {json.dumps(informe, indent=1)}")
            if paso:
                detalle = next(p["detail"] for p in informe["steps"] if p["step"] == paso)
                if causa not in detalle:
                    fallo(f"doctor, {nombre}: the {paso} step does not say {causa!r}: {detalle}")
                print(f"doctor, {nombre}: {detalle}")
            else:
                detalle = next(p["detail"] for p in informe["steps"] if p["step"] == "webview2")
                if detalle != "Microsoft Edge WebView2 Runtime 120.0.2210.144":
                    fallo(f"doctor, {nombre}: the webview2 step says {detalle!r}")
    finally:
        desfasado.cerrar()
        banco.windows("reg", "delete", CLAVE_RUNTIME, "/f")
    if "tavoki-patch 0.1.0 started" not in registro_prefijo(banco.args.prefijo):
        fallo("no start record in %LOCALAPPDATA%\\TavoKI\\logs\\launcher.log")
    print("doctor: " + "; ".join(f"{n} -> {p or 'all pass'}" for n, _, _, p, _ in casos))


def origen_firmado(banco):
    origen = os.path.join(banco.tmp, "origen-firmado")
    for p, d in {"TavoKI.exe": b"MZ" + bytes(range(256)) * 100, "data/ñandú.txt": b"hola\n",
                 "System/c.dll": b"\x00" * 5000}.items():
        escribir(origen, p, d)
    return origen


def probar_firmas(banco, origen):
    """Claves hechas y firmas puestas por el exe que openssl acepta; check y update con --key
    bajo wine, y cada firma que no vale rechazada con el mismo texto que en Linux."""
    privada = os.path.join(banco.tmp, "clave-privada.pem")
    r = banco.exe("keygen", ruta_windows(privada))
    if r.returncode != 0:
        fallo(f"keygen: {r.stderr!r}")
    publica = os.path.join(banco.tmp, "clave-publica.pem")
    with open(publica, "wb") as f:
        f.write(r.stdout)
    de_openssl = subprocess.run(["openssl", "pkey", "-in", privada, "-pubout"], capture_output=True)
    if de_openssl.stdout != r.stdout:
        fallo(f"openssl does not read the exe's key as the public key it printed: {de_openssl.stderr!r}")
    if banco.exe("keygen", ruta_windows(privada)).returncode != 1 or \
            subprocess.run(["openssl", "pkey", "-in", privada, "-pubout"], capture_output=True).stdout != r.stdout:
        fallo("keygen replaced an existing key")

    arbol = os.path.join(banco.tmp, "arbol-firmado")
    r = banco.exe("publish", ruta_windows(origen), ruta_windows(arbol), "--sign", ruta_windows(privada))
    if r.returncode != 0 or b", signed" not in r.stdout:
        fallo(f"publish --sign: {r.stdout!r} {r.stderr!r}")
    manifiesto = os.path.join(arbol, "manifest.json")
    firma = os.path.join(arbol, "manifest.json.sig")
    verificado = subprocess.run(["openssl", "dgst", "-sha256", "-verify", publica, "-signature", firma,
                                 manifiesto], capture_output=True)
    if verificado.stdout != b"Verified OK\n":
        fallo(f"openssl does not verify the exe's signature: {verificado.stdout!r} {verificado.stderr!r}")
    print("keygen and publish --sign: key and signature verified by openssl")

    puerto, raiz, _ = banco.servir(arbol, "firmado")
    con_clave = [*red(puerto, raiz), "--key", ruta_windows(publica)]
    con_clave_linux = [*red(puerto, raiz), "--key", publica]
    cliente = os.path.join(banco.tmp, "cliente-firmado")
    os.makedirs(cliente)
    r = banco.exe("update", ruta_windows(cliente), *con_clave)
    if r.returncode != 0 or leer(os.path.join(cliente, "data", "ñandú.txt")) != b"hola\n":
        fallo(f"update of a signed patch: {r.stdout!r} {r.stderr!r}")
    w = banco.exe("check", ruta_windows(cliente), "--json", *con_clave)
    l = banco.linux("check", cliente, "--json", *con_clave_linux)
    igual_que_linux(banco, "check of a signed patch", w, l)
    if w.returncode != 0:
        fallo(f"check of a signed patch: {w.stderr!r}")

    # Firmas que no valen, las mismas en los dos binarios; la carpeta queda como estaba.
    bueno, firmado = leer(manifiesto), leer(firma)
    otra = os.path.join(banco.tmp, "otra.pem")
    banco.linux("keygen", otra) or banco.exe("keygen", ruta_windows(otra))
    ajena = subprocess.run(["openssl", "dgst", "-sha256", "-sign", otra, manifiesto],
                           capture_output=True, check=True).stdout
    casos = [("missing", bueno, None), ("truncated", bueno, firmado[:-2]),
             ("by another key", bueno, ajena),
             ("manifest changed by one byte", bueno.replace(b'"count": 3', b'"count": 2'), firmado)]
    vacia = os.path.join(banco.tmp, "vacía")
    os.makedirs(vacia)
    for nombre, cuerpo, sig in casos:
        with open(manifiesto, "wb") as f:
            f.write(cuerpo)
        if sig is None:
            os.remove(firma)
        else:
            with open(firma, "wb") as f:
                f.write(sig)
        w = banco.exe("update", ruta_windows(vacia), *con_clave)
        l = banco.linux("update", vacia, *con_clave_linux)
        igual_que_linux(banco, f"a signature {nombre}", w, l)
        if w.returncode != 1 or not w.stderr.startswith(b"The patch is not signed by the game's publisher: "):
            fallo(f"a signature {nombre} was not refused: {w.returncode} {w.stderr!r}")
        if os.listdir(vacia):
            fallo(f"a signature {nombre}: the update wrote {os.listdir(vacia)}")
    print(f"signatures: {len(casos)} bad ones refused with Linux's text, nothing written")
    with open(manifiesto, "wb") as f:
        f.write(bueno)
    with open(firma, "wb") as f:
        f.write(firmado)
    probar_versiones(banco, origen, arbol, privada, cliente, con_clave, con_clave_linux)


def probar_versiones(banco, origen, arbol, privada, cliente, con_clave, con_clave_linux):
    """Un parche anterior servido otra vez y uno caducado: el exe los rechaza con el texto de
    Linux y la carpeta, con lo que recuerda, queda igual."""
    v1 = os.path.join(banco.tmp, "arbol-v1")
    shutil.copytree(arbol, v1)
    escribir(origen, "TavoKI.exe", b"MZ v2")
    r = banco.exe("publish", ruta_windows(origen), ruta_windows(arbol), "--sign", ruta_windows(privada))
    if r.returncode != 0:
        fallo(f"publish of v2: {r.stderr!r}")
    r = banco.exe("update", ruta_windows(cliente), *con_clave)
    if r.returncode != 0 or leer(os.path.join(cliente, "TavoKI.exe")) != b"MZ v2":
        fallo(f"update to v2: {r.stdout!r} {r.stderr!r}")
    v2 = json.loads(leer(os.path.join(arbol, "manifest.json")))

    def rechazado(descripcion, mensaje):
        antes = {n: leer(os.path.join(cliente, n)) for n in (".tavo-version.json", "TavoKI.exe")}
        w = banco.exe("check", ruta_windows(cliente), *con_clave)
        l = banco.linux("check", cliente, *con_clave_linux)
        igual_que_linux(banco, descripcion, w, l)
        if w.returncode != 1 or not w.stderr.startswith(mensaje):
            fallo(f"{descripcion} was not refused: {w.returncode} {w.stderr!r}")
        if {n: leer(os.path.join(cliente, n)) for n in antes} != antes:
            fallo(f"{descripcion}: the folder changed")

    shutil.rmtree(arbol)
    shutil.copytree(v1, arbol)
    rechazado("v1 served again", b"The patch server offers an older patch (version ")
    caducado = dict(v2, sequence=v2["sequence"] + 1, expires=int(time.time()) - 2 * 3600)
    manifiesto = os.path.join(arbol, "manifest.json")
    with open(manifiesto, "w") as f:
        json.dump(caducado, f)
    subprocess.run(["openssl", "dgst", "-sha256", "-sign", privada, "-out", manifiesto + ".sig",
                    manifiesto], check=True, capture_output=True)
    rechazado("an expired patch", b"The patch expired on ")
    print("versions: an older and an expired patch refused with Linux's text, nothing written")


def instalar_raiz(banco, pem):
    """La raíz, en el almacén de raíces de la máquina de wine (registro, como lo lee crypt32):
    valor Blob = propiedad 32 (el certificado) con su cabecera (id, 1, largo)."""
    der = subprocess.run(["openssl", "x509", "-in", pem, "-outform", "DER"],
                         capture_output=True, check=True).stdout
    huella = hashlib.sha1(der).hexdigest().upper()
    blob = (32).to_bytes(4, "little") + (1).to_bytes(4, "little") + len(der).to_bytes(4, "little") + der
    clave = f"HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\{huella}"
    entorno = dict(os.environ, WINEPREFIX=banco.args.prefijo, WINEDEBUG="-all")
    subprocess.run(["wine", "reg", "add", clave, "/v", "Blob", "/t", "REG_BINARY",
                    "/d", blob.hex(), "/f"], env=entorno, check=True, capture_output=True)
    # Lo que ve Windows: la raíz está en el almacén "ROOT".
    r = banco.windows(banco.args.almacen, huella)
    if r.returncode != 0:
        fallo(f"the foreign root is not in wine's ROOT store: {r.stdout!r}")


if __name__ == "__main__":
    main()
