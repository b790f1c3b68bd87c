#!/usr/bin/env python3
"""El puerto del servidor de parches cuando el de siempre está tomado: la preparación de las
pruebas de extremo a extremo se va a otro puerto (y compila el lanzador para él), o con un
puerto fijado acaba con una línea; la demo elige igual a través de puertos.py.

Sólo la parte de la preparación que elige el puerto y arranca nginx: ni compilación ni ventana.
"""

import contextlib
import io
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest
import urllib.request
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import escenarios  # noqa: E402
import puertos  # noqa: E402

PUERTOS_PY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "puertos.py")


def hay_bucle_ipv6():
    try:
        with socket.socket(socket.AF_INET6) as s:
            s.bind(("::1", 0))
        return True
    except OSError:
        return False


@contextlib.contextmanager
def ocupante(familia=socket.AF_INET, direccion="127.0.0.1"):
    """Un programa cualquiera escuchando en un puerto libre (esta misma prueba); da el puerto."""
    with socket.socket(familia) as s:
        if familia == socket.AF_INET6:
            s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        s.bind((direccion, 0))
        s.listen()
        yield s.getsockname()[1]


class PreparacionConElPuertoHabitualTomado(unittest.TestCase):
    def setUp(self):
        self.salida = tempfile.mkdtemp(prefix="tavoki-puertos-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.salida])
        os.makedirs(os.path.join(self.salida, "parche"))
        with open(os.path.join(self.salida, "parche", "manifest.json"), "w") as archivo:
            archivo.write("{}")
        self.habitual = escenarios.PUERTO_HABITUAL
        self.addCleanup(setattr, escenarios, "PUERTO_HABITUAL", self.habitual)

    def prueba(self, puerto=None):
        opciones = escenarios.argparse.Namespace(
            salida=self.salida, compilacion=os.path.join(self.salida, "compilacion"),
            puerto=puerto)
        prueba = escenarios.Prueba(opciones)
        self.addCleanup(prueba.servidor.parar)
        return prueba

    def arrancar(self, prueba):
        salida = io.StringIO()
        with contextlib.redirect_stdout(salida):
            prueba.arrancar_servidor()
        return salida.getvalue()

    def responde(self, servidor):
        contexto = ssl.create_default_context(cafile=servidor.raiz_pem)
        with urllib.request.urlopen(servidor.url + "/manifest.json", context=contexto,
                                    timeout=10) as respuesta:
            return respuesta.status, respuesta.read()

    def test_runs_on_another_port_and_builds_the_launcher_for_it(self):
        with ocupante() as tomado:
            escenarios.PUERTO_HABITUAL = tomado
            prueba = self.prueba()
            aviso = self.arrancar(prueba)
            puerto = prueba.servidor.puerto
            self.assertNotEqual(puerto, tomado)
            self.assertEqual(self.responde(prueba.servidor), (200, b"{}"))
            self.assertIn(f"-DTAVOKI_HOST=localhost:{puerto}", prueba.configuracion_cmake())
            self.assertEqual(aviso.count("\n"), 1, aviso)
            self.assertRegex(aviso, rf"^e2e: port {tomado} is taken by \S+ \(pid {os.getpid()}\); "
                                    rf"using port {puerto} instead\n$")

    def test_chooses_again_when_the_port_is_taken_between_choice_and_start(self):
        elegir = puertos.elegir
        elecciones = []

        def tarde(habitual):
            # La primera elección no ve al ocupante, como si éste llegara justo después.
            elecciones.append(habitual)
            return (habitual, "") if len(elecciones) == 1 else elegir(habitual)

        with ocupante() as tomado, mock.patch.object(puertos, "elegir", tarde):
            escenarios.PUERTO_HABITUAL = tomado
            prueba = self.prueba()
            self.arrancar(prueba)
            self.assertEqual(elecciones, [tomado, tomado])
            self.assertNotEqual(prueba.servidor.puerto, tomado)
            self.assertEqual(self.responde(prueba.servidor)[0], 200)

    def test_stays_on_the_usual_port_when_it_is_free(self):
        escenarios.PUERTO_HABITUAL = puertos.del_sistema()
        prueba = self.prueba()
        self.assertEqual(self.arrancar(prueba), "")
        self.assertEqual(prueba.servidor.puerto, escenarios.PUERTO_HABITUAL)
        self.assertEqual(self.responde(prueba.servidor)[0], 200)

    def test_a_fixed_port_that_is_taken_ends_the_set_up_with_one_line(self):
        with ocupante() as tomado:
            prueba = self.prueba(puerto=tomado)
            with self.assertRaises(escenarios.PuertoNoLibre) as fallo:
                self.arrancar(prueba)
        mensaje = str(fallo.exception)
        self.assertNotIn("\n", mensaje)
        self.assertRegex(mensaje, rf"^e2e: port {tomado} is taken by \S+ \(pid {os.getpid()}\); "
                                  r"pass another --puerto, or leave --puerto out")
        self.assertFalse(os.path.exists(os.path.join(prueba.servidor.estado, "nginx.pid")))


class EleccionDelPuerto(unittest.TestCase):
    @unittest.skipUnless(hay_bucle_ipv6(), "no IPv6 loopback")
    def test_a_listener_on_the_ipv6_loopback_alone_takes_the_port(self):
        # nginx escucha también en [::1]: un ocupante sólo ahí le impediría arrancar.
        with ocupante(socket.AF_INET6, "::1") as tomado:
            self.assertIsNotNone(puertos.impedimento(tomado))
            self.assertNotEqual(puertos.elegir(tomado)[0], tomado)

    def test_the_demo_command_line_moves_or_refuses_in_one_line(self):
        with ocupante() as tomado:
            casos = [
                (["elegir", "demo", str(tomado)], 0,
                 rf"^demo: port {tomado} is taken by \S+ \(pid {os.getpid()}\); using port "
                 r"(\d+) instead\n$"),
                (["exigir", "demo", str(tomado), "set DEMO_PORT to another port"], 1,
                 rf"^demo: port {tomado} is taken by \S+ \(pid {os.getpid()}\); "
                 r"set DEMO_PORT to another port\n$"),
                (["exigir", "demo", "84x3", "set DEMO_PORT to another port"], 1,
                 r"^demo: bad port '84x3'; set DEMO_PORT to another port\n$"),
            ]
            for argumentos, codigo, error in casos:
                with self.subTest(argumentos=argumentos):
                    r = subprocess.run([sys.executable, PUERTOS_PY, *argumentos],
                                       capture_output=True, text=True, timeout=30)
                    self.assertEqual(r.returncode, codigo, r.stderr)
                    self.assertRegex(r.stderr, error)
                    if codigo == 0:
                        movido = int(r.stdout)
                        self.assertNotEqual(movido, tomado)
                        self.assertIn(f"using port {movido} instead", r.stderr)
                        self.assertIsNone(puertos.impedimento(movido))
                    else:
                        self.assertEqual(r.stdout, "")


if __name__ == "__main__":
    unittest.main(verbosity=2)
