#!/usr/bin/env python3
"""tavoki-patch update muerto con SIGKILL a mitad y vuelto a lanzar, contra nginx real.

  matar_reanudar.py simple  --patch BIN --servidor SCRIPT
  matar_reanudar.py tortura --patch BIN --servidor SCRIPT [--rondas N] [--semilla S]

`simple`: una muerte en mitad del archivo grande; la segunda ejecución tiene que reanudar con
"Range: bytes=<largo del .part>-" y dejarlo todo al día.

`tortura`: N rondas de muertes en momentos al azar (durante la comprobación, las descargas,
los renombrados y el guardado del índice local) sobre una carpeta con versiones viejas; tras
cada muerte: cada destino viejo o nuevo, nunca a medias; `check` sigue funcionando y dice la
verdad; ninguna descarga vuelve a empezar de cero si su temporal estaba entero. Una última
ejecución lo deja todo al día. Imprime las cifras en una línea "tortura: ...".
"""
import argparse
import hashlib
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

GRANDE = 64 << 20
# Con strace, algunas rondas matan en una llamada al sistema concreta (renombrados, índice).
STRACE = shutil.which("strace")


def sha(datos):
    return hashlib.sha256(datos).hexdigest()


def sha_archivo(ruta):
    h = hashlib.sha256()
    with open(ruta, "rb") as f:
        while bloque := f.read(1 << 20):
            h.update(bloque)
    return h.hexdigest()


def puerto_libre():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def escribir(raiz, relativa, datos):
    ruta = os.path.join(raiz, relativa)
    os.makedirs(os.path.dirname(ruta) or raiz, exist_ok=True)
    with open(ruta, "wb") as f:
        f.write(datos)


def fallo(texto):
    print("FAIL: " + texto, file=sys.stderr)
    sys.exit(1)


def nombre_temporal(relativa, digest):
    """La ruta del ".part" de un destino: la extensión se sustituye por "{ext}.{8}.part"."""
    carpeta, nombre = os.path.split(relativa)
    punto = nombre.rfind(".")
    if punto > 0:
        base, ext = nombre[:punto], nombre[punto + 1:]
    else:
        base, ext = nombre, ""
    return os.path.join(carpeta, f"{base}.{ext}.{digest[:8]}.part")


class Banco:
    """Origen publicado, servido por nginx con el ritmo limitado, y una carpeta de cliente."""

    def __init__(self, args, nuevos, ritmo):
        self.patch = args.patch
        self.servidor = args.servidor
        self.tmp = tempfile.mkdtemp(prefix="tavoki-matar-")
        self.origen = os.path.join(self.tmp, "origen")
        self.arbol = os.path.join(self.tmp, "arbol")
        self.estado = os.path.join(self.tmp, "estado")
        self.cliente = os.path.join(self.tmp, "cliente")
        os.makedirs(self.cliente)
        os.makedirs(self.estado)
        self.nuevos = {p: sha(d) for p, d in nuevos.items()}
        self.tamanos = {p: len(d) for p, d in nuevos.items()}
        self.contenido = nuevos
        for p, d in nuevos.items():
            escribir(self.origen, p, d)
        r = subprocess.run([self.patch, "publish", self.origen, self.arbol,
                            "--generated", "2026-12-01T10:00:00Z"], capture_output=True, text=True)
        if r.returncode != 0:
            fallo("publish: " + r.stderr)
        with open(os.path.join(self.estado, "extra.conf"), "w") as f:
            # Cada petición va a este ritmo: la actualización dura lo bastante para matarla.
            f.write(f"limit_rate {ritmo};\n")
        self.puerto = puerto_libre()
        r = subprocess.run([self.servidor, "start", self.arbol, self.estado, str(self.puerto)],
                           capture_output=True, text=True)
        if r.returncode != 0:
            fallo("servidor-parches start: " + r.stderr)
        self.raiz = r.stdout.strip().splitlines()[-1]
        self.red = ["--server", f"https://localhost:{self.puerto}/patch", "--ca", self.raiz]

    def cerrar(self):
        subprocess.run([self.servidor, "stop", self.estado], capture_output=True)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def lanzar(self, salida, strace=()):
        return subprocess.Popen([*strace, self.patch, "update", self.cliente, "--json", *self.red],
                                stdout=salida, stderr=subprocess.STDOUT)

    def check(self):
        r = subprocess.run([self.patch, "check", self.cliente, "--json", *self.red],
                           capture_output=True, text=True, timeout=300)
        if r.returncode != 0:
            fallo(f"check failed ({r.returncode}): {r.stderr}")
        return json.loads(r.stdout)

    def registro(self):
        try:
            with open(os.path.join(self.estado, "access.log")) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def firma_tmp(self):
        """(nodo, hora) del temporal del índice local, o None si no está."""
        try:
            datos = os.stat(os.path.join(self.cliente, ".tavo-cache.json.tmp"))
            return (datos.st_ino, datos.st_mtime_ns)
        except FileNotFoundError:
            return None

    def largo_temporal(self, p):
        ruta = os.path.join(self.cliente, nombre_temporal(p, self.nuevos[p]))
        try:
            return os.path.getsize(ruta)
        except FileNotFoundError:
            return None

    def comprobar_destinos(self, viejos):
        """Cada destino ausente (si no tenía versión vieja), viejo o nuevo; nunca otra cosa."""
        estados = {}
        for p in self.nuevos:
            ruta = os.path.join(self.cliente, p)
            if not os.path.exists(ruta):
                if p in viejos:
                    fallo(f"{p} disappeared")
                estados[p] = "ausente"
                continue
            d = sha_archivo(ruta)
            if d == self.nuevos[p]:
                estados[p] = "nuevo"
            elif p in viejos and d == viejos[p]:
                estados[p] = "viejo"
            else:
                fallo(f"{p} is partly written: {os.path.getsize(ruta)} bytes, digest {d[:12]}")
        return estados

    def comprobar_temporales(self):
        """Un ".part" es un prefijo de lo publicado, nunca más largo."""
        largos = {}
        for p in self.nuevos:
            largo = self.largo_temporal(p)
            if largo is None:
                continue
            if largo > self.tamanos[p]:
                fallo(f"{p}: temporary file longer than the file ({largo})")
            with open(os.path.join(self.cliente, nombre_temporal(p, self.nuevos[p])), "rb") as f:
                if f.read() != self.contenido[p][:largo]:
                    fallo(f"{p}: temporary file is not a prefix of the published file")
            largos[p] = largo
        return largos

    def comprobar_cache(self):
        """El índice local, si está, es JSON completo de su forma; si no, `check` lo ignora."""
        ruta = os.path.join(self.cliente, ".tavo-cache.json")
        if not os.path.exists(ruta):
            return "ausente"
        try:
            with open(ruta) as f:
                valor = json.load(f)
            bien = isinstance(valor, dict) and all(
                isinstance(v, list) and len(v) == 3 and isinstance(v[0], int)
                and isinstance(v[1], int) and isinstance(v[2], str) for v in valor.values())
        except ValueError:
            bien = False
        return "valido" if bien else "invalido"

    def comprobar_plan(self, estados):
        """`check` funciona y cuenta como pendiente justo lo que no es la versión nueva."""
        plan = self.check()
        pendientes = sorted(e["path"] for e in plan["pendientes"])
        esperados = sorted(p for p, e in estados.items() if e != "nuevo")
        if pendientes != esperados:
            fallo(f"check after the kill lists {pendientes[:5]}..., expected {esperados[:5]}...")
        return plan


def peticiones(lineas, p):
    """(rango, estado) de cada GET de `p` en estas líneas del registro, en orden."""
    ruta = "/patch/files/" + p
    salida = []
    for linea in lineas:
        m = re.search(r'"GET (\S+) HTTP/[\d.]+" (\d+) \d+ range="([^"]*)"', linea)
        if m and m.group(1) == ruta:
            salida.append((m.group(3), int(m.group(2))))
    return salida


def avisos_de(ruta):
    """Los eventos `progreso` completos (acabados en salto de línea) de una salida --json."""
    with open(ruta, "rb") as f:
        lineas = f.read().split(b"\n")[:-1]
    return [json.loads(l) for l in lineas if l.startswith(b'{"hechos"')]


def esperar(condicion, plazo, proceso=None):
    fin = time.monotonic() + plazo
    while time.monotonic() < fin:
        if condicion():
            return True
        if proceso is not None and proceso.poll() is not None:
            return False
        time.sleep(0.005)
    return False


def matar(proceso):
    if proceso.poll() is None:
        proceso.send_signal(signal.SIGKILL)
    proceso.wait()


def terminar_al_dia(banco):
    """Una ejecución completa: todo correcto, sin temporales, y `check` todo al día."""
    r = subprocess.run([banco.patch, "update", banco.cliente, "--json", *banco.red],
                       capture_output=True, text=True, timeout=600)
    lineas = r.stdout.strip().splitlines()
    if r.returncode != 0 or not lineas or not json.loads(lineas[-1]).get("ok"):
        fallo(f"the last update did not succeed ({r.returncode}): {r.stdout[-2000:]} {r.stderr}")
    for p, d in banco.nuevos.items():
        if sha_archivo(os.path.join(banco.cliente, p)) != d:
            fallo(f"{p} is not correct after the last update")
        if banco.largo_temporal(p) is not None:
            fallo(f"{p}: temporary file left after installing")
    plan = banco.check()
    if plan["pendientes"] or plan["al_dia"] != len(banco.nuevos):
        fallo(f"check after the last update: al_dia {plan['al_dia']}, {len(plan['pendientes'])} pending")
    return lineas


def simple(args):
    rng = random.Random(7)
    nuevos = {
        "data/grande.bin": rng.randbytes(GRANDE),
        "data/a.txt": b"hola\n" * 100,
        "data/sub/c.dat": rng.randbytes(1 << 20),
        "System/b.dll": rng.randbytes(200_000),
        "readme": b"sin extension\n",
    }
    banco = Banco(args, nuevos, "12m")
    try:
        p = "data/grande.bin"
        with open(os.path.join(banco.tmp, "primera.txt"), "wb") as salida:
            proceso = banco.lanzar(salida)
            # A mitad: ni al principio ni con el archivo casi entero.
            a_mitad = esperar(lambda: (banco.largo_temporal(p) or 0) >= GRANDE // 4, 60, proceso)
            matar(proceso)
        if not a_mitad:
            fallo("the first update ended before a quarter of the big file had arrived")
        banco.comprobar_destinos({})
        largos = banco.comprobar_temporales()
        largo = largos.get(p)
        if largo is None or not 0 < largo < GRANDE:
            fallo(f"temporary file of {p} after the kill: {largo}")
        antes = len(banco.registro())
        terminar_al_dia(banco)
        segunda = peticiones(banco.registro()[antes:], p)
        if not segunda or segunda[0] != (f"bytes={largo}-", 206):
            fallo(f"the second update asked for {p} with {segunda}, expected bytes={largo}- and 206")
        print(f"simple: killed with {largo} of {GRANDE} bytes in {nombre_temporal(p, banco.nuevos[p])}; "
              f"resumed with Range bytes={largo}-; every file correct, check al_dia {len(nuevos)}")
    finally:
        banco.cerrar()


def tortura(args):
    rng = random.Random(args.semilla)
    nuevos, viejos_datos = {}, {}
    # Muchos archivos pequeños: los renombrados no paran. Uno grande: siempre hay un temporal
    # a medias que reanudar. Algunos con versión vieja, otros nuevos del todo.
    for i in range(args.pequenos):
        p = f"data/p{i // 50}/f{i:04d}.bin"
        nuevos[p] = rng.randbytes(rng.randint(0, 40_000))
        if i % 2 == 0:
            viejos_datos[p] = rng.randbytes(rng.randint(1, 40_000))
    nuevos["data/grande.pak"] = rng.randbytes(args.grande << 20)
    viejos_datos["data/grande.pak"] = rng.randbytes(3 << 20)
    nuevos["System/medio.dll"] = rng.randbytes(8 << 20)
    banco = Banco(args, nuevos, args.ritmo)
    viejos = {p: sha(d) for p, d in viejos_datos.items()}

    def sembrar():
        for p, d in viejos_datos.items():
            escribir(banco.cliente, p, d)
        for p in nuevos:
            if p not in viejos_datos:
                try:
                    os.remove(os.path.join(banco.cliente, p))
                except FileNotFoundError:
                    pass

    cifras = {"rondas": 0, "comprobacion": 0, "descargas": 0, "renombrando": 0, "tras_ultimo_aviso": 0,
              "guardando_indice": 0, "acabadas_antes": 0, "reanudadas": 0, "indice_invalido": 0,
              "resembradas": 0}
    inicio = time.monotonic()
    try:
        sembrar()
        for ronda in range(args.rondas):
            largos = banco.comprobar_temporales()
            antes = len(banco.registro())
            # Un temporal del índice que quedó de otra ronda no cuenta como guardado en curso.
            tmp_antes = banco.firma_tmp()
            salida_ruta = os.path.join(banco.tmp, f"ronda{ronda}.txt")
            with open(salida_ruta, "wb") as salida:
                modo = ronda % 5 if STRACE else ronda % 3
                if modo >= 3:
                    # SIGKILL en la llamada al sistema misma: el k-ésimo renombrado de un hilo
                    # (un destino, o el índice que guarda la comprobación), o la escritura o el
                    # renombrado del temporal del índice local.
                    # Sin --seccomp-bpf: con él, strace 6.1 no inyecta la señal.
                    rastro = [STRACE, "-f", "-qq", "-o", "/dev/null",
                              "-e", "trace=rename,renameat,renameat2,write"]
                    if modo == 3:
                        k = rng.randint(1, 25)  # la cuenta es por hilo
                        rastro += ["-e", f"inject=rename,renameat,renameat2:signal=KILL:when={k}"]
                    else:
                        llamada = rng.choice(["write", "rename,renameat,renameat2"])
                        rastro += ["-P", os.path.join(banco.cliente, ".tavo-cache.json.tmp"),
                                   "-e", f"inject={llamada}:signal=KILL"]
                    proceso = banco.lanzar(salida, rastro)
                    try:
                        proceso.wait(timeout=300)
                    except subprocess.TimeoutExpired:
                        fallo(f"round {ronda}: the traced update did not end")
                else:
                    proceso = banco.lanzar(salida)
                if modo >= 3:
                    pass
                elif modo == 0:
                    # Un momento cualquiera.
                    time.sleep(rng.uniform(0.0, args.espera_max))
                elif modo == 1:
                    # Justo tras el k-ésimo aviso: entre renombrados.
                    k = rng.randint(1, max(1, len(nuevos) // 2))
                    esperar(lambda: len(avisos_de(salida_ruta)) >= k, 60, proceso)
                    time.sleep(rng.uniform(0.0, 0.003))
                else:
                    # Tras el último aviso: el índice local se está guardando.
                    def ultimo():
                        return any(v["hechos"] == v["total"] for v in avisos_de(salida_ruta))
                    esperar(ultimo, 120, proceso)
                    # Sin pausas: en cuanto aparece el temporal del índice, a matar.
                    fin = time.monotonic() + 0.5
                    while banco.firma_tmp() == tmp_antes and proceso.poll() is None and time.monotonic() < fin:
                        pass
                acabada = proceso.poll() is not None and proceso.returncode != -signal.SIGKILL \
                    and not (modo >= 3 and proceso.returncode == 128 + signal.SIGKILL)
                matar(proceso)
            cifras["rondas"] += 1
            avisos = avisos_de(salida_ruta)
            if acabada:
                cifras["acabadas_antes"] += 1
            elif banco.firma_tmp() not in (None, tmp_antes):
                cifras["guardando_indice"] += 1
            elif modo == 3:
                cifras["renombrando"] += 1
            elif not avisos:
                cifras["comprobacion"] += 1
            elif all(v["hechos"] != v["total"] for v in avisos):
                cifras["descargas"] += 1
            else:
                cifras["tras_ultimo_aviso"] += 1

            estados = banco.comprobar_destinos(viejos)
            nuevos_largos = banco.comprobar_temporales()
            if banco.comprobar_cache() == "invalido":
                cifras["indice_invalido"] += 1
            banco.comprobar_plan(estados)
            # Ninguna descarga empieza de cero si su temporal estaba entero.
            lineas = banco.registro()[antes:]
            for p, largo in largos.items():
                pedidas = peticiones(lineas, p)
                if not pedidas:
                    continue
                if 0 < largo < banco.tamanos[p]:
                    if pedidas[0][0] != f"bytes={largo}-":
                        fallo(f"round {ronda}: {p} was asked with '{pedidas[0][0]}', "
                              f"its temporary file held {largo} bytes")
                    cifras["reanudadas"] += 1
            for p, largo in largos.items():
                if p in nuevos_largos and nuevos_largos[p] < largo:
                    fallo(f"round {ronda}: temporary file of {p} shrank from {largo} to {nuevos_largos[p]}")
            if all(e == "nuevo" for e in estados.values()):
                # Todo al día: se vuelve a la versión vieja para que la ronda siguiente trabaje.
                sembrar()
                cifras["resembradas"] += 1
        terminar_al_dia(banco)
        cifras["segundos"] = round(time.monotonic() - inicio, 1)
        print("tortura: " + " ".join(f"{k}={v}" for k, v in cifras.items()))
        if cifras["reanudadas"] == 0:
            fallo("no round resumed a partial temporary file: the kills came too early or too late")
    finally:
        banco.cerrar()


def main():
    partes = argparse.ArgumentParser()
    partes.add_argument("modo", choices=["simple", "tortura"])
    partes.add_argument("--patch", required=True)
    partes.add_argument("--servidor", required=True)
    partes.add_argument("--rondas", type=int, default=5)
    partes.add_argument("--semilla", type=int, default=1)
    partes.add_argument("--pequenos", type=int, default=200)
    partes.add_argument("--grande", type=int, default=48, help="MiB")
    partes.add_argument("--ritmo", default="6m", help="nginx limit_rate per request")
    partes.add_argument("--espera-max", type=float, default=2.5, dest="espera_max")
    args = partes.parse_args()
    if args.modo == "simple":
        simple(args)
    else:
        tortura(args)


if __name__ == "__main__":
    main()
