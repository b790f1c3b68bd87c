#!/usr/bin/env python3
"""Parches firmados de punta a punta, como los usa un operador: tavoki-patch keygen, publish
--sign, openssl comprobando la firma, check/update con --key contra nginx real, y la
compilación que sólo acepta claves públicas P-256 en TAVOKI_PATCH_KEY.

  parches_firmados.py --patch BIN

Cada firma que falta o no vale hace fallar la comprobación con su mensaje antes de escribir
nada; sin clave, la firma ni se pide (el registro de nginx lo muestra).
"""
import argparse
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import entorno  # noqa: E402
import puertos  # noqa: E402

PATCH = None
RAIZ = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
NO_FIRMADO = "The patch is not signed by the game's publisher: "


def correr(*argumentos, entrada=None):
    return subprocess.run([str(a) for a in argumentos], capture_output=True, text=True,
                          input=entrada)


def escribir(ruta, datos):
    os.makedirs(os.path.dirname(ruta), exist_ok=True)
    with open(ruta, "wb") as archivo:
        archivo.write(datos)


def leer(ruta):
    with open(ruta, "rb") as archivo:
        return archivo.read()


def contenido(carpeta):
    """Cada archivo bajo la carpeta con su resumen: lo que una comprobación no debe tocar."""
    resultado = {}
    for base, _, nombres in os.walk(carpeta):
        for nombre in nombres:
            ruta = os.path.join(base, nombre)
            resultado[os.path.relpath(ruta, carpeta)] = hashlib.sha256(leer(ruta)).hexdigest()
    return resultado


def preparar_banco(cls, prefijo):
    """Carpeta de trabajo, clave del publicador hecha como la hace un operador y nginx sirviendo
    `cls.arbol` (vacío)."""
    cls.trabajo = tempfile.mkdtemp(prefix=prefijo)
    cls.arbol = os.path.join(cls.trabajo, "arbol")
    cls.fuente = os.path.join(cls.trabajo, "fuente")
    cls.privada = os.path.join(cls.trabajo, "clave-privada.pem")
    generada = correr(PATCH, "keygen", cls.privada)
    assert generada.returncode == 0, generada.stderr
    cls.publica = os.path.join(cls.trabajo, "clave-publica.pem")
    escribir(cls.publica, generada.stdout.encode())
    os.makedirs(cls.arbol)
    cls.servidor = entorno.Servidor(cls.arbol, os.path.join(cls.trabajo, "servidor"),
                                    puertos.del_sistema())
    cls.servidor.arrancar()


class ParchesFirmados(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        preparar_banco(cls, "tavoki-firma-")
        for ruta, datos in {"TavoKI.exe": b"MZ juego", "data/mapa.bin": os.urandom(300_000),
                            "System/textos.ini": b"[es]\nhola=1\n"}.items():
            escribir(os.path.join(cls.fuente, ruta), datos)

    @classmethod
    def tearDownClass(cls):
        cls.servidor.parar()
        shutil.rmtree(cls.trabajo, ignore_errors=True)

    def setUp(self):
        shutil.rmtree(self.arbol)
        publicado = correr(PATCH, "publish", self.fuente, self.arbol, "--sign", self.privada)
        self.assertEqual(publicado.returncode, 0, publicado.stderr)
        self.assertIn(", signed", publicado.stdout)

    def red(self, *extra):
        return ["--server", self.servidor.url, "--ca", self.servidor.raiz_pem, *extra]

    def cliente(self):
        return tempfile.mkdtemp(prefix="cliente-", dir=self.trabajo)

    def test_keygen_writes_an_owner_only_key_and_never_overwrites_one(self):
        self.assertEqual(stat.S_IMODE(os.stat(self.privada).st_mode), 0o600)
        antes = leer(self.privada)
        otra = correr(PATCH, "keygen", self.privada)
        self.assertEqual(otra.returncode, 1)
        self.assertIn("could not write", otra.stderr)
        self.assertEqual(otra.stdout, "")
        self.assertEqual(leer(self.privada), antes)
        # openssl lee las dos mitades y las da por pareja.
        de_openssl = correr("openssl", "pkey", "-in", self.privada, "-pubout")
        self.assertEqual(de_openssl.stdout, leer(self.publica).decode())

    def test_openssl_verifies_the_published_signature_as_the_readme_says(self):
        manifiesto = os.path.join(self.arbol, "manifest.json")
        firma = os.path.join(self.arbol, "manifest.json.sig")
        orden = ["openssl", "dgst", "-sha256", "-verify", self.publica, "-signature", firma]
        verificado = correr(*orden, manifiesto)
        self.assertEqual((verificado.returncode, verificado.stdout), (0, "Verified OK\n"))
        cambiado = os.path.join(self.trabajo, "cambiado.json")
        escribir(cambiado, leer(manifiesto).replace(b"TavoKI.exe", b"TavoKJ.exe"))
        self.assertEqual(correr(*orden, cambiado).returncode, 1)

    def test_a_signed_patch_checks_and_updates_with_the_key(self):
        carpeta = self.cliente()
        actualizado = correr(PATCH, "update", carpeta, *self.red("--key", self.publica))
        self.assertEqual(actualizado.returncode, 0, actualizado.stderr)
        for ruta, resumen in contenido(self.fuente).items():
            self.assertEqual(contenido(carpeta)[ruta], resumen, ruta)
        al_dia = correr(PATCH, "check", carpeta, *self.red("--key", self.publica))
        self.assertEqual(al_dia.returncode, 0, al_dia.stderr)
        self.assertIn("Up to date (3 files checked)", al_dia.stdout)

    def test_a_key_made_with_openssl_signs_and_checks_too(self):
        privada = os.path.join(self.trabajo, "openssl.pem")
        publica = os.path.join(self.trabajo, "openssl-publica.pem")
        self.assertEqual(correr("openssl", "ecparam", "-name", "prime256v1", "-genkey",
                                "-out", privada).returncode, 0)
        self.assertEqual(correr("openssl", "pkey", "-in", privada, "-pubout", "-out",
                                publica).returncode, 0)
        self.assertEqual(correr(PATCH, "publish", self.fuente, self.arbol, "--sign",
                                privada).returncode, 0)
        comprobado = correr(PATCH, "check", self.cliente(), *self.red("--key", publica))
        self.assertEqual(comprobado.returncode, 0, comprobado.stderr)
        refusado = correr(PATCH, "check", self.cliente(), *self.red("--key", self.publica))
        self.assertIn(NO_FIRMADO + "the signature does not match", refusado.stderr)

    def test_every_missing_or_wrong_signature_fails_the_check_and_writes_nothing(self):
        manifiesto = os.path.join(self.arbol, "manifest.json")
        firma = os.path.join(self.arbol, "manifest.json.sig")
        bueno, firmado = leer(manifiesto), leer(firma)
        otra = os.path.join(self.trabajo, "otra.pem")
        self.assertEqual(correr(PATCH, "keygen", otra).returncode, 0)
        otro_arbol = os.path.join(self.trabajo, "otro-arbol")

        def firma_de(privada, fuente=self.fuente):
            shutil.rmtree(otro_arbol, ignore_errors=True)
            hecho = correr(PATCH, "publish", fuente, otro_arbol, "--sign", privada)
            self.assertEqual(hecho.returncode, 0, hecho.stderr)
            return leer(os.path.join(otro_arbol, "manifest.json.sig"))

        otra_fuente = os.path.join(self.trabajo, "otra-fuente")
        shutil.copytree(self.fuente, otra_fuente, dirs_exist_ok=True)
        escribir(os.path.join(otra_fuente, "data", "extra.bin"), b"x")
        casos = [
            ("missing (404)", bueno, None, "no signature at " + self.servidor.url +
             "/manifest.json.sig (HTTP 404)"),
            ("empty", bueno, b"", "the signature at"),
            ("truncated", bueno, firmado[:-3], "the signature at"),
            ("made by another key", bueno, firma_de(otra), "the signature does not match"),
            ("made for a different manifest", bueno, firma_de(self.privada, otra_fuente),
             "the signature does not match"),
            ("manifest changed by one byte", bueno.replace(b'"count": 3', b'"count": 4'), firmado,
             "the signature does not match"),
        ]
        for nombre, cuerpo, sig, motivo in casos:
            with self.subTest(nombre):
                escribir(manifiesto, cuerpo)
                if sig is None:
                    os.remove(firma)
                else:
                    escribir(firma, sig)
                carpeta = self.cliente()
                escribir(os.path.join(carpeta, "data", "mapa.bin"), b"viejo")
                antes = contenido(carpeta)
                for orden in ("check", "update"):
                    hecho = correr(PATCH, orden, carpeta, *self.red("--key", self.publica))
                    self.assertEqual(hecho.returncode, 1, hecho.stdout)
                    self.assertTrue(hecho.stderr.startswith(NO_FIRMADO + motivo), hecho.stderr)
                    self.assertEqual(contenido(carpeta), antes, f"{orden} wrote to the folder")
                # El lanzador recibe lo mismo por su puente.
                llamada = correr(PATCH, "call", "comprobar", f'{{"dir":"{carpeta}","forzar":false}}',
                                 *self.red("--key", self.publica))
                self.assertEqual(llamada.returncode, 1)
                self.assertTrue(llamada.stdout.startswith("error " + NO_FIRMADO + motivo),
                                llamada.stdout)
                escribir(manifiesto, bueno)
                escribir(firma, firmado)

    def test_with_a_key_tavoki_patch_replaces_its_own_running_file_and_without_one_never(self):
        # Otros bytes, el mismo programa: un ELF corre igual con bytes de más al final.
        nuevo = leer(PATCH) + b"\notra marca\n"
        fuente = os.path.join(self.trabajo, "fuente-propia")
        shutil.rmtree(fuente, ignore_errors=True)
        shutil.copytree(self.fuente, fuente)
        escribir(os.path.join(fuente, "tavoki-patch"), nuevo)
        shutil.rmtree(self.arbol)
        self.assertEqual(correr(PATCH, "publish", fuente, self.arbol, "--sign",
                                self.privada).returncode, 0)
        for con_clave in (False, True):
            with self.subTest("signed" if con_clave else "unsigned"):
                carpeta = self.cliente()
                propio = os.path.join(carpeta, "tavoki-patch")
                shutil.copy2(PATCH, propio)
                clave = ("--key", self.publica) if con_clave else ()
                hecho = correr(propio, "update", carpeta, "--json", *self.red(*clave))
                self.assertEqual(hecho.returncode, 0, hecho.stderr)
                apartados = [n for n in os.listdir(carpeta) if n.endswith(".tavo-old")]
                if con_clave:
                    # Comprobado como cualquier archivo, sustituido en marcha con sus permisos;
                    # el viejo queda apartado hasta el siguiente arranque.
                    self.assertEqual(leer(propio), nuevo)
                    self.assertEqual(stat.S_IMODE(os.stat(propio).st_mode),
                                     stat.S_IMODE(os.stat(PATCH).st_mode))
                    self.assertEqual(len(apartados), 1, apartados)
                    self.assertRegex(apartados[0], r"^\.tavoki-patch\.[0-9a-f]{16}\.tavo-old$")
                    self.assertEqual(leer(os.path.join(carpeta, apartados[0])), leer(PATCH))
                else:
                    # Sin clave, la entrada con su nombre se cuenta sin mirarla.
                    self.assertEqual(leer(propio), leer(PATCH))
                    self.assertEqual(apartados, [])
                # La siguiente comprobación del nuevo borra el apartado.
                al_dia = correr(propio, "check", carpeta, *self.red(*clave))
                self.assertEqual(al_dia.returncode, 0, al_dia.stderr)
                self.assertIn("Up to date (4 files checked)", al_dia.stdout)
                self.assertNotIn("unlisted", al_dia.stdout)
                self.assertEqual([n for n in os.listdir(carpeta) if n.endswith(".tavo-old")], [])

    def test_without_a_key_no_signature_is_asked_for_and_the_result_is_the_same(self):
        carpeta = self.cliente()
        ya_registradas = len(self.servidor.registro_accesos())
        firmado = correr(PATCH, "check", carpeta, "--json", *self.red())
        os.remove(os.path.join(self.arbol, "manifest.json.sig"))
        sin_firma = correr(PATCH, "check", carpeta, "--json", *self.red())
        self.assertEqual((firmado.returncode, firmado.stdout), (0, sin_firma.stdout))
        self.assertEqual(sin_firma.returncode, 0, sin_firma.stderr)
        pedidos = [linea.split('"')[1] for linea in self.servidor.registro_accesos()[ya_registradas:]]
        self.assertEqual(pedidos, ["GET /patch/manifest.json HTTP/1.1"] * 2)

    def test_an_unusable_key_or_signing_key_stops_before_any_work(self):
        casos = [
            ("check", self.cliente(), "--key", self.privada, "not a PEM public key"),
            ("publish", os.path.join(self.trabajo, "nunca"), "--sign", self.publica,
             "not a PEM private key"),
        ]
        for orden, destino, opcion, clave, motivo in casos:
            with self.subTest(orden):
                argumentos = [self.fuente, destino] if orden == "publish" else [destino, *self.red()]
                hecho = correr(PATCH, orden, *argumentos, opcion, clave)
                self.assertEqual(hecho.returncode, 2)
                self.assertIn(motivo, hecho.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.trabajo, "nunca")))

    def test_the_build_takes_only_p256_public_keys(self):
        otra = os.path.join(self.trabajo, "otra-publica.pem")
        hecho = correr(PATCH, "keygen", os.path.join(self.trabajo, "otra-privada.pem"))
        escribir(otra, hecho.stdout.encode())
        dos = os.path.join(self.trabajo, "dos.pem")
        escribir(dos, leer(self.publica) + leer(otra))
        comprimida = os.path.join(self.trabajo, "comprimida.pem")
        correr("openssl", "ec", "-pubin", "-in", self.publica, "-pubout", "-conv_form",
               "compressed", "-out", comprimida)
        mezcla = os.path.join(self.trabajo, "mezcla.pem")
        escribir(mezcla, leer(self.publica) + leer(self.privada))
        casos = [(self.publica, True), (dos, True), (self.privada, False), (comprimida, False),
                 (mezcla, False), (os.path.join(self.trabajo, "no-existe.pem"), False)]
        for clave, vale in casos:
            with self.subTest(os.path.basename(clave)):
                configurado = correr("cmake", "-S", RAIZ, "-B", os.path.join(self.trabajo, "cmake"),
                                     "-DTAVOKI_TESTS=OFF", "-DTAVOKI_LAUNCHER=OFF",
                                     f"-DTAVOKI_PATCH_KEY={clave}")
                self.assertEqual(configurado.returncode == 0, vale, configurado.stderr[-800:])
                if not vale:
                    self.assertIn("TAVOKI_PATCH_KEY", configurado.stderr)


if __name__ == "__main__":
    argumentos = argparse.ArgumentParser()
    argumentos.add_argument("--patch", required=True)
    opciones, resto = argumentos.parse_known_args()
    PATCH = os.path.abspath(opciones.patch)
    unittest.main(argv=[sys.argv[0], *resto], verbosity=2)
