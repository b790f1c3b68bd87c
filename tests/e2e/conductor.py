"""Cliente mínimo de WebDriver (W3C) sobre urllib, para WebKitWebDriver."""

import base64
import json
import time
import urllib.error
import urllib.request

# Clave W3C con la que WebDriver nombra un elemento.
ELEMENTO = "element-6066-11e4-a52e-4f735466cecf"


class ErrorWebDriver(Exception):
    pass


def pedir(base, metodo, ruta, cuerpo=None, limite=30):
    datos = None if cuerpo is None else json.dumps(cuerpo).encode()
    peticion = urllib.request.Request(base + ruta, data=datos, method=metodo)
    if datos is not None:
        peticion.add_header("Content-Type", "application/json; charset=utf-8")
    try:
        with urllib.request.urlopen(peticion, timeout=limite) as respuesta:
            texto = respuesta.read()
    except urllib.error.HTTPError as error:
        texto = error.read()
        try:
            valor = json.loads(texto)["value"]
            detalle = f"{valor.get('error')}: {valor.get('message')}"
        except (ValueError, KeyError, AttributeError):
            detalle = texto[:300].decode(errors="replace")
        raise ErrorWebDriver(f"{metodo} {ruta}: HTTP {error.code} {detalle}") from None
    except (urllib.error.URLError, OSError) as error:
        raise ErrorWebDriver(f"{metodo} {ruta}: {error}") from None
    return json.loads(texto)["value"] if texto else None


class Sesion:
    """Una sesión de WebKitWebDriver sobre la ventana del lanzador."""

    def __init__(self, base, capacidades, limite=60):
        self.base = base
        valor = pedir(base, "POST", "/session", {"capabilities": capacidades}, limite)
        self.id = valor["sessionId"]
        self.abierta = True

    def _pedir(self, metodo, ruta, cuerpo=None, limite=30):
        return pedir(self.base, metodo, f"/session/{self.id}{ruta}", cuerpo, limite)

    def elemento(self, css):
        valor = self._pedir("POST", "/element", {"using": "css selector", "value": css})
        return valor[ELEMENTO]

    def texto(self, css):
        return self._pedir("GET", f"/element/{self.elemento(css)}/text")

    def propiedad(self, css, nombre):
        return self._pedir("GET", f"/element/{self.elemento(css)}/property/{nombre}")

    def clic(self, css):
        self._pedir("POST", f"/element/{self.elemento(css)}/click", {})

    def ejecutar(self, guion, *argumentos):
        return self._pedir("POST", "/execute/sync", {"script": guion, "args": list(argumentos)})

    def captura(self, ruta):
        # La primera captura de una vista espera a su primer cuadro compuesto: puede tardar.
        png = base64.b64decode(self._pedir("GET", "/screenshot", limite=90))
        with open(ruta, "wb") as archivo:
            archivo.write(png)

    def cerrar_ventana(self):
        return self._pedir("DELETE", "/window")

    def borrar(self):
        if not self.abierta:
            return
        self.abierta = False
        try:
            self._pedir("DELETE", "", limite=10)
        except ErrorWebDriver:
            pass  # la ventana ya no está: la sesión acabó con ella


def esperar(condicion, limite, que):
    """Repite `condicion` hasta que devuelva algo verdadero; falla con `que` al agotar el plazo.
    Los errores de WebDriver mientras se espera cuentan como "todavía no"."""
    fin = time.monotonic() + limite
    ultimo = None
    while True:
        try:
            valor = condicion()
            if valor:
                return valor
            ultimo = valor
        except ErrorWebDriver as error:
            ultimo = error
        if time.monotonic() > fin:
            raise AssertionError(f"timed out after {limite} s waiting for {que} (last: {ultimo})")
        time.sleep(0.1)
