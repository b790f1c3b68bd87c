#!/usr/bin/env python3
"""La capa de caché (scripts/capa-cache) delante del origen (scripts/servidor-parches), con
nginx real y tavoki-patch real: las reglas del README al servir, y un día de parche en
pequeño, con y sin la caché, que acaba con cada carpeta igual al parche nuevo.

  capa_cache.py --patch BIN
"""
import argparse
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(REPO, "bench"))
from dia_parche import clientes, jornada, parche, servidores  # noqa: E402

PATCH = None
# Pocos archivos pequeños, en el orden del plan (de rutas). El primero cambia: la publicación
# llega cuando ya está colocado y el grande sigue bajando. data/zona.bin cambia también y sólo
# empieza cuando acaba TavoKI.exe o mapa.bin (1,5 s a este ritmo), ya publicado el parche: llega
# con el digest nuevo, y la actualización acaba sin la escalera de diez intentos.
TABLA = [
    ("System/textos.ini", 4_000, "cambia"),
    ("TavoKI.exe", 600_000, "igual"),
    ("data/grande.bin", 1_200_000, "igual"),
    ("data/mapa.bin", 800_000, "igual"),
    ("data/nuevo.bin", 300_000, "nuevo"),
    ("data/zona.bin", 200_000, "cambia"),
]
TARDIO = "data/zona.bin"
PARCHE_NUEVO = "A new patch was published during the update: check for updates again."
RITMO = "limit_rate 400k;\n"  # por conexión: las descargas duran lo bastante para publicar
CLIENTES = 4


def pedir(url, raiz, cabeceras=None):
    """(estado, cabeceras, cuerpo) de un GET, también para 304 y errores."""
    contexto = ssl.create_default_context(cafile=raiz)
    peticion = urllib.request.Request(url, headers=cabeceras or {})
    try:
        with urllib.request.urlopen(peticion, context=contexto, timeout=20) as respuesta:
            return respuesta.status, respuesta.headers, respuesta.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()


class CapaCache(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.trabajo = tempfile.mkdtemp(prefix="tavoki-capa-")
        cls.vieja, cls.nueva = parche.fuentes(os.path.join(cls.trabajo, "fuentes"), TABLA, 7)
        cls.privada = os.path.join(cls.trabajo, "privada.pem")
        hecho = subprocess.run([PATCH, "keygen", cls.privada], capture_output=True,
                                      text=True, check=True)
        cls.publica = os.path.join(cls.trabajo, "publica.pem")
        parche.escribir(cls.publica, hecho.stdout.encode())
        cls.arbol = os.path.join(cls.trabajo, "arbol")
        cls.servidores = []
        try:
            cls.publicar_vieja()
            cls.origen = servidores.origen(cls.arbol, os.path.join(cls.trabajo, "origen"))
            cls.servidores.append(cls.origen)
            cls.cache = servidores.capa_cache(cls.origen, os.path.join(cls.trabajo, "cache"))
            cls.servidores.append(cls.cache)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for servidor in reversed(cls.servidores):
            servidor.parar()
        shutil.rmtree(cls.trabajo, ignore_errors=True)

    @classmethod
    def publicar_vieja(cls):
        shutil.rmtree(cls.arbol, ignore_errors=True)
        parche.publicar(PATCH, cls.vieja, cls.arbol, cls.privada)
        # Subido hace un rato: el parche nuevo no comparte segundo, ni por tanto ETag, con él.
        parche.envejecer(cls.arbol, 120)

    def preparar_nueva(self):
        """Publica el parche nuevo aparte; a media descarga sólo se sube (subir_nueva)."""
        self.publicado = os.path.join(self.trabajo, "publicado-nueva")
        shutil.rmtree(self.publicado, ignore_errors=True)
        parche.publicar(PATCH, self.nueva, self.publicado, self.privada, tras=self.arbol)

    def subir_nueva(self):
        parche.subir(self.publicado, self.arbol)

    def test_the_cache_revalidates_answers_ranges_and_keeps_no_errors(self):
        self.publicar_vieja()
        raiz, base = self.cache.raiz, self.cache.url
        ruta = os.path.join(self.arbol, "files", "data", "mapa.bin")
        vieja = parche.leer(ruta)
        otra = bytes(reversed(vieja))

        # Un Range a una URL que la caché no tiene: la trae entera y da los bytes pedidos.
        nunca = os.urandom(70_000)
        parche.escribir(os.path.join(self.arbol, "files", "data", "rango.bin"), nunca)
        estado, cabeceras, cuerpo = pedir(base + "/files/data/rango.bin", raiz,
                                          {"Range": "bytes=65536-65599"})
        self.assertEqual((estado, cuerpo, cabeceras["X-Cache-Status"]),
                         (206, nunca[65536:65600], "MISS"))

        estado, cabeceras, cuerpo = pedir(base + "/files/data/mapa.bin", raiz)
        self.assertEqual((estado, cuerpo), (200, vieja))
        self.assertEqual(cabeceras["Cache-Control"], "no-cache")
        etag = cabeceras["ETag"]
        casos = [
            # (qué, cabeceras, estado, cuerpo esperado, estado de la caché)
            ("unchanged, conditional", {"If-None-Match": etag}, 304, b"", "REVALIDATED"),
            ("unchanged, range", {"Range": "bytes=1000-1999"}, 206, vieja[1000:2000],
             "REVALIDATED"),
            ("unchanged, open range", {"Range": "bytes=-10"}, 206, vieja[-10:], "REVALIDATED"),
        ]
        for nombre, pedidas, esperado, bytes_esperados, de_cache in casos:
            with self.subTest(nombre):
                estado, cabeceras, cuerpo = pedir(base + "/files/data/mapa.bin", raiz, pedidas)
                self.assertEqual((estado, cuerpo), (esperado, bytes_esperados))
                self.assertEqual(cabeceras["X-Cache-Status"], de_cache)

        # El operador sube otro contenido a la misma URL: la siguiente petición lo ve. La
        # fecha cambia (el ETag de nginx es fecha y tamaño, y éste tiene el mismo tamaño).
        parche.escribir(ruta, otra)
        os.utime(ruta, (os.stat(ruta).st_atime, os.stat(ruta).st_mtime + 60))
        cambios = [
            ("changed, range", {"Range": "bytes=5-9"}, 206, otra[5:10]),
            ("changed, old ETag", {"If-None-Match": etag}, 200, otra),
        ]
        for nombre, pedidas, esperado, bytes_esperados in cambios:
            with self.subTest(nombre):
                estado, _, cuerpo = pedir(base + "/files/data/mapa.bin", raiz, pedidas)
                self.assertEqual((estado, cuerpo), (esperado, bytes_esperados))

        # Errores del origen: se pasan tal cual y no se guardan.
        falta = os.path.join(self.arbol, "files", "data", "luego.bin")
        self.assertEqual(pedir(base + "/files/data/luego.bin", raiz)[0], 404)
        parche.escribir(falta, b"ya esta")
        self.assertEqual(pedir(base + "/files/data/luego.bin", raiz)[::2], (200, b"ya esta"))
        self.origen.recargar("return 503;\n")
        try:
            # Ni la copia guardada se da mientras el origen falla: podría ser de otro parche.
            self.assertEqual(pedir(base + "/manifest.json", raiz)[0], 503)
        finally:
            self.origen.recargar("")
        estado, _, cuerpo = pedir(base + "/manifest.json", raiz)
        self.assertEqual((estado, cuerpo),
                         (200, parche.leer(os.path.join(self.arbol, "manifest.json"))))

    def test_a_patch_published_mid_download_converges_with_and_without_the_cache(self):
        esperado = parche.contenido(self.nueva)
        finales = {}
        for nombre, servidor in (("cached", self.cache), ("uncached", self.origen)):
            with self.subTest(nombre):
                self.publicar_vieja()
                self.preparar_nueva()
                servidor.recargar(RITMO)
                carpetas = [os.path.join(self.trabajo, nombre, str(i)) for i in range(CLIENTES)]
                for carpeta in carpetas:
                    os.makedirs(carpeta)
                origen_antes, cache_antes = self.origen.marca(), self.cache.marca()
                primero = TABLA[0][0]
                try:
                    hecho = jornada.correr(jornada.Ajustes(
                        patch=PATCH,
                        red=["--server", servidor.url, "--ca", servidor.raiz,
                             "--key", self.publica],
                        carpetas=carpetas, nueva=esperado, publicar=self.subir_nueva,
                        disparo=lambda: all(os.path.exists(os.path.join(c, primero))
                                            for c in carpetas),
                        max_rondas=4, limite_s=120))
                finally:
                    servidor.recargar("")
                self.assertTrue(hecho.publicado_a_tiempo, "published after every client ended")
                self.assertIsNotNone(hecho.convergencia, f"never converged: {hecho.pendientes}")
                for ronda in hecho.rondas:
                    self.assertEqual(ronda.al_dia_pero_distintas, [], f"round {ronda.numero}")
                # El parche publicado a media descarga acaba la ronda 0 con su mensaje, sin
                # intentos de más: cada cliente pide el archivo tardío una vez por ronda.
                mensajes = [m for e in hecho.rondas[0].actualizaciones
                            for _, m in clientes.fallos(e)]
                self.assertTrue(mensajes, "no client met the new patch in round 0")
                for mensaje in mensajes:
                    self.assertTrue(mensaje.endswith(PARCHE_NUEVO), mensaje)
                tardio = "/patch/files/" + TARDIO
                pedidos = [p for p in servidor.peticiones(cache_antes if servidor is self.cache
                                                          else origen_antes)
                           if p.camino.split("?")[0] == tardio]
                self.assertLessEqual(len(pedidos), 2 * CLIENTES, "the ladder came back")
                for carpeta in carpetas:
                    self.assertEqual(parche.contenido(carpeta), esperado, carpeta)
                    self.assertEqual(parche.temporales(carpeta), [], carpeta)
                finales[nombre] = [parche.contenido(c) for c in carpetas]
                if servidor is self.cache:
                    # Los cuerpos salieron de la copia: el origen mandó menos de lo servido.
                    servido = sum(p.bytes for p in self.cache.peticiones(cache_antes))
                    del_origen = sum(p.bytes for p in self.origen.peticiones(origen_antes))
                    self.assertLess(del_origen * 2, servido)
        self.assertEqual(finales.get("cached"), finales.get("uncached"))


if __name__ == "__main__":
    argumentos = argparse.ArgumentParser()
    argumentos.add_argument("--patch", required=True)
    opciones, resto = argumentos.parse_known_args()
    PATCH = os.path.abspath(opciones.patch)
    unittest.main(argv=[sys.argv[0], *resto], verbosity=2)
