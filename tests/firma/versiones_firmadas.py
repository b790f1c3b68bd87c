#!/usr/bin/env python3
"""Versiones de los parches firmados contra nginx real, como las vive un jugador y un operador:
un parche viejo servido otra vez, uno caducado, uno de otro canal y un plan hecho a mano se
rechazan sin escribir nada; `publish` nunca deja OUT a medias y `resign` renueva la firma.

  versiones_firmadas.py --patch BIN
"""
import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import entorno  # noqa: E402
import puertos  # noqa: E402
import parches_firmados  # noqa: E402
from parches_firmados import contenido, correr, escribir, leer  # noqa: E402

PATCH = None
ANTIGUO = "The patch server offers an older patch (version "
NO_COINCIDE = "This update does not match the signed patch that was checked"


def pem(etiqueta, der):
    cuerpo = base64.encodebytes(der).decode().replace("\n", "")
    lineas = [cuerpo[i:i + 64] for i in range(0, len(cuerpo), 64)]
    return "\n".join([f"-----BEGIN {etiqueta}-----", *lineas, f"-----END {etiqueta}-----", ""])


class VersionesFirmadas(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        parches_firmados.PATCH = PATCH
        parches_firmados.preparar_banco(cls, "tavoki-versiones-")

    @classmethod
    def tearDownClass(cls):
        cls.servidor.parar()
        shutil.rmtree(cls.trabajo, ignore_errors=True)

    def red(self):
        return ["--server", self.servidor.url, "--ca", self.servidor.raiz_pem,
                "--key", self.publica]

    def version(self, exe, *extra, destino=None):
        """Publica el cliente con ese TavoKI.exe en OUT (por omisión, el árbol servido)."""
        escribir(os.path.join(self.fuente, "TavoKI.exe"), exe)
        escribir(os.path.join(self.fuente, "data", "mapa.bin"), b"mapa " * 1000)
        hecho = correr(PATCH, "publish", self.fuente, destino or self.arbol, "--sign",
                       self.privada, *extra)
        self.assertEqual(hecho.returncode, 0, hecho.stderr)
        return hecho

    def servir(self, copia):
        shutil.rmtree(self.arbol)
        shutil.copytree(copia, self.arbol)

    def guardar(self, nombre):
        copia = os.path.join(self.trabajo, nombre)
        shutil.rmtree(copia, ignore_errors=True)
        shutil.copytree(self.arbol, copia)
        return copia

    def manifiesto(self):
        return json.loads(leer(os.path.join(self.arbol, "manifest.json")))

    def firmar_con_openssl(self, manifiesto):
        """Un manifiesto que `publish` no haría (p. ej. ya caducado), firmado como lo firma él."""
        ruta = os.path.join(self.arbol, "manifest.json")
        escribir(ruta, (json.dumps(manifiesto, indent=1) + "\n").encode())
        firmado = correr("openssl", "dgst", "-sha256", "-sign", self.privada, "-out",
                         ruta + ".sig", ruta)
        self.assertEqual(firmado.returncode, 0, firmado.stderr)

    def refusado_sin_escribir(self, carpeta, mensaje):
        antes = contenido(carpeta)
        for orden in ("check", "update"):
            hecho = correr(PATCH, orden, carpeta, *self.red())
            self.assertEqual(hecho.returncode, 1, hecho.stdout)
            self.assertTrue(hecho.stderr.startswith(mensaje), hecho.stderr)
        llamada = correr(PATCH, "call", "comprobar", json.dumps({"dir": carpeta, "forzar": True}),
                         *self.red())
        self.assertTrue(llamada.stdout.startswith("error " + mensaje), llamada.stdout)
        self.assertEqual(contenido(carpeta), antes)

    def test_rollback_expiry_and_channel_are_refused_and_a_newer_patch_installs(self):
        shutil.rmtree(self.arbol)
        self.version(b"MZ v1")
        v1 = self.guardar("v1")
        self.version(b"MZ v2")
        v2 = self.manifiesto()
        self.assertGreater(v2["sequence"], json.loads(leer(os.path.join(v1, "manifest.json")))
                           ["sequence"])
        self.assertEqual(v2["channel"], "live")

        carpeta = tempfile.mkdtemp(prefix="cliente-", dir=self.trabajo)
        self.assertEqual(correr(PATCH, "update", carpeta, *self.red()).returncode, 0)
        recordado = json.loads(leer(os.path.join(carpeta, ".tavo-version.json")))
        self.assertEqual(recordado["sequence"], v2["sequence"])
        self.assertEqual(leer(os.path.join(carpeta, "TavoKI.exe")), b"MZ v2")

        with self.subTest("v1 served again"):
            self.servir(v1)
            self.refusado_sin_escribir(carpeta, ANTIGUO)
        with self.subTest("expired"):
            caducado = dict(v2, sequence=v2["sequence"] + 1, expires=int(time.time()) - 2 * 3600)
            self.firmar_con_openssl(caducado)
            self.refusado_sin_escribir(carpeta, "The patch expired on ")
        with self.subTest("another channel"):
            self.version(b"MZ beta", "--channel", "beta")
            self.refusado_sin_escribir(carpeta, 'The patch is for the "beta" channel')
        with self.subTest("v3 installs"):
            self.version(b"MZ v3", "--expires-in", "30")
            v3 = self.manifiesto()
            self.assertAlmostEqual(v3["expires"] - time.time(), 30 * 86400, delta=120)
            hecho = correr(PATCH, "update", carpeta, *self.red())
            self.assertEqual(hecho.returncode, 0, hecho.stderr)
            self.assertEqual(leer(os.path.join(carpeta, "TavoKI.exe")), b"MZ v3")
            self.assertEqual(json.loads(leer(os.path.join(carpeta, ".tavo-version.json")))
                             ["sequence"], v3["sequence"])

    def test_a_hand_made_plan_is_refused_and_a_checked_one_installs(self):
        self.version(b"MZ juego")
        carpeta = tempfile.mkdtemp(prefix="cliente-", dir=self.trabajo)
        exe = next(a for a in self.manifiesto()["files"] if a["path"] == "TavoKI.exe")
        plan = {"al_dia": 0, "nuevos": 1, "distintos": 0, "bytes": exe["size"],
                "publicado": "x", "total_archivos": 1, "total_bytes": exe["size"],
                "pendientes": [exe], "sobrantes": []}
        # Aun con una entrada que el manifiesto sí publica: ninguna comprobación la respaldó en
        # este proceso.
        llamada = correr(PATCH, "call", "actualizar", json.dumps({"dir": carpeta, "plan": plan}),
                         *self.red())
        self.assertIn('"ok":false', llamada.stdout)
        self.assertIn(NO_COINCIDE, llamada.stdout)
        self.assertNotIn("event progreso", llamada.stdout)
        self.assertEqual(os.listdir(carpeta), [])
        hecho = correr(PATCH, "update", carpeta, *self.red())
        self.assertEqual(hecho.returncode, 0, hecho.stderr)
        self.assertEqual(leer(os.path.join(carpeta, "TavoKI.exe")), b"MZ juego")

    def test_publish_refuses_bad_keys_before_touching_out(self):
        self.version(b"MZ estable")
        antes = contenido(self.arbol)
        otra = os.path.join(self.trabajo, "otra.pem")
        if not os.path.exists(otra):
            self.assertEqual(correr(PATCH, "keygen", otra).returncode, 0)
        # Una clave SEC1 cuya mitad pública es la de otra clave.
        der = subprocess.run(["openssl", "ec", "-in", self.privada, "-outform", "DER"],
                             capture_output=True).stdout
        ajena = subprocess.run(["openssl", "pkey", "-in", otra, "-pubout", "-outform", "DER"],
                               capture_output=True).stdout[-65:]
        self.assertEqual(der[-65], 4)
        desparejada = os.path.join(self.trabajo, "desparejada.pem")
        escribir(desparejada, pem("EC PRIVATE KEY", der[:-65] + ajena).encode())
        os.chmod(desparejada, 0o600)

        dentro = os.path.join(self.fuente, "claves", "publicador.pem")
        casos = [
            ("mismatched key pair", desparejada, False,
             "could not sign the manifest"),
            ("key inside SOURCE", dentro, True, "lies inside"),
            ("signing key among the client files", self.privada, True,
             "claves/publicador.pem holds the signing key given to --sign"),
        ]
        for nombre, clave, con_copia_dentro, motivo in casos:
            with self.subTest(nombre):
                shutil.rmtree(os.path.dirname(dentro), ignore_errors=True)
                if con_copia_dentro:
                    os.makedirs(os.path.dirname(dentro))
                    shutil.copy(self.privada, dentro)
                escribir(os.path.join(self.fuente, "TavoKI.exe"), b"MZ nuevo")
                hecho = correr(PATCH, "publish", self.fuente, self.arbol, "--sign", clave)
                self.assertEqual(hecho.returncode, 1, hecho.stdout)
                self.assertIn(motivo, hecho.stderr)
                self.assertEqual(contenido(self.arbol), antes)
        shutil.rmtree(os.path.dirname(dentro))

    def test_resign_renews_version_and_signature_without_copying(self):
        self.version(b"MZ firmado")
        antes = self.manifiesto()
        archivos = os.path.join(self.arbol, "files", "TavoKI.exe")
        hora = os.stat(archivos).st_mtime_ns
        hecho = correr(PATCH, "resign", self.arbol, "--sign", self.privada, "--expires-in", "7")
        self.assertEqual(hecho.returncode, 0, hecho.stderr)
        self.assertIn("expires", hecho.stdout)
        despues = self.manifiesto()
        self.assertGreater(despues["sequence"], antes["sequence"])
        self.assertAlmostEqual(despues["expires"] - time.time(), 7 * 86400, delta=120)
        self.assertEqual({k: v for k, v in despues.items() if k not in ("sequence", "expires")},
                         {k: v for k, v in antes.items() if k != "sequence"})
        self.assertEqual(os.stat(archivos).st_mtime_ns, hora)
        verificado = correr("openssl", "dgst", "-sha256", "-verify", self.publica, "-signature",
                            os.path.join(self.arbol, "manifest.json.sig"),
                            os.path.join(self.arbol, "manifest.json"))
        self.assertEqual(verificado.stdout, "Verified OK\n")
        carpeta = tempfile.mkdtemp(prefix="cliente-", dir=self.trabajo)
        self.assertEqual(correr(PATCH, "update", carpeta, *self.red()).returncode, 0)

    def test_a_key_readable_by_others_is_used_with_a_warning(self):
        self.version(b"MZ avisado")
        abierta = os.path.join(self.trabajo, "abierta.pem")
        shutil.copy(self.privada, abierta)
        for modo, aviso in ((0o644, True), (0o600, False)):
            os.chmod(abierta, modo)
            hecho = correr(PATCH, "resign", self.arbol, "--sign", abierta)
            self.assertEqual(hecho.returncode, 0, hecho.stderr)
            self.assertEqual("is readable by other users" in hecho.stderr, aviso, oct(modo))


if __name__ == "__main__":
    argumentos = argparse.ArgumentParser()
    argumentos.add_argument("--patch", required=True)
    opciones, resto = argumentos.parse_known_args()
    PATCH = os.path.abspath(opciones.patch)
    unittest.main(argv=[sys.argv[0], *resto], verbosity=2)
