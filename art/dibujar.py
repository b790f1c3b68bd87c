#!/usr/bin/env python3
"""Dibuja la mascota de TavoKI a partir de sus mapas de texto y reescribe todas las salidas:

    web/logo.png                  195 x 203, el arte de la página
    res/ventana-32.png            icono de la ventana, 32 x 32
    res/icons/32x32.png           iconos de empaquetado
    res/icons/128x128.png
    res/icons/128x128@2x.png      (256 x 256)
    res/icons/icon.ico            icono del ejecutable: 16, 24, 32, 48, 64 y 256 px en PNG

Mapas: art/mascota.txt (39 x 36, logo y iconos de 48, 128 y 256), art/mascota-32.txt
(32, 64 y, reducido, 24) y art/mascota-16.txt (16); colores en art/paleta.txt.

Uso: python3 art/dibujar.py   (desde cualquier carpeta; necesita PIL, paquete python3-pil)

Las salidas quedan en el repositorio: la compilación no necesita Python.
"""

import io
import os
import struct
import sys

try:
    from PIL import Image
except ImportError:
    # Un python3 ajeno al sistema (pyenv, venv) no ve el PIL de Debian: se repite con el del sistema.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    sys.exit("dibujar.py: falta PIL (instala python3-pil con scripts/setup)")

ARTE = os.path.dirname(os.path.abspath(__file__))
RAIZ = os.path.dirname(ARTE)

LOGO = (195, 203)
TAMANOS_ICO = (16, 24, 32, 48, 64, 256)


def leer_paleta(ruta):
    paleta = {".": (0, 0, 0, 0)}
    with open(ruta, encoding="utf-8") as f:
        for linea in f:
            if not linea.strip() or linea.startswith("#"):
                continue
            letra, color = linea.split()[:2]
            if len(letra) != 1 or letra in paleta or not color.startswith("#") or len(color) != 7:
                raise ValueError(f"{ruta}: entrada de paleta mal formada: {linea.rstrip()}")
            paleta[letra] = tuple(int(color[i : i + 2], 16) for i in (1, 3, 5)) + (255,)
    return paleta


def leer_mapa(ruta, paleta):
    """Devuelve la imagen de un mapa a una celda por píxel."""
    with open(ruta, encoding="utf-8") as f:
        filas = [l.rstrip("\n") for l in f if not l.startswith("#")]
    while filas and not filas[-1]:
        filas.pop()
    ancho = len(filas[0])
    imagen = Image.new("RGBA", (ancho, len(filas)))
    for y, fila in enumerate(filas):
        if len(fila) != ancho:
            raise ValueError(f"{ruta}: la fila {y + 1} mide {len(fila)} y no {ancho}")
        for x, letra in enumerate(fila):
            if letra not in paleta:
                raise ValueError(f"{ruta}: '{letra}' en la fila {y + 1} no está en la paleta")
            imagen.putpixel((x, y), paleta[letra])
    return imagen


def ampliar(imagen, escala, lienzo):
    """Amplía por vecino más próximo y centra en un lienzo transparente."""
    grande = imagen.resize((imagen.width * escala, imagen.height * escala), Image.NEAREST)
    if grande.width > lienzo[0] or grande.height > lienzo[1]:
        raise ValueError(f"{grande.size} no cabe en {lienzo}")
    fondo = Image.new("RGBA", lienzo, (0, 0, 0, 0))
    fondo.paste(grande, ((lienzo[0] - grande.width) // 2, (lienzo[1] - grande.height) // 2))
    return fondo


def reducir(imagen, lado):
    # 24 px no es múltiplo de ningún mapa: se promedia el de 32 (alfa premultiplicado).
    return imagen.resize((lado, lado), Image.BOX)


def png(imagen):
    salida = io.BytesIO()
    imagen.save(salida, "PNG", optimize=True)
    return salida.getvalue()


def ico(imagenes):
    """Contenedor ICO con cada imagen guardada como PNG de 32 bits."""
    cabecera = struct.pack("<HHH", 0, 1, len(imagenes))
    directorio = b""
    datos = b""
    desplazamiento = len(cabecera) + 16 * len(imagenes)
    for imagen in imagenes:
        bloque = png(imagen)
        lado = imagen.width if imagen.width < 256 else 0  # 0 significa 256
        directorio += struct.pack("<BBBBHHII", lado, lado, 0, 0, 1, 32, len(bloque), desplazamiento)
        datos += bloque
        desplazamiento += len(bloque)
    return cabecera + directorio + datos


def escribir(ruta_relativa, contenido):
    ruta = os.path.join(RAIZ, ruta_relativa)
    os.makedirs(os.path.dirname(ruta), exist_ok=True)
    with open(ruta, "wb") as f:
        f.write(contenido)
    print(f"{ruta_relativa}: {len(contenido)} bytes")


def main():
    paleta = leer_paleta(os.path.join(ARTE, "paleta.txt"))
    grande = leer_mapa(os.path.join(ARTE, "mascota.txt"), paleta)
    pequena = leer_mapa(os.path.join(ARTE, "mascota-32.txt"), paleta)
    minima = leer_mapa(os.path.join(ARTE, "mascota-16.txt"), paleta)
    for nombre, imagen, lado in (("mascota-32.txt", pequena, 32), ("mascota-16.txt", minima, 16)):
        if imagen.size != (lado, lado):
            raise ValueError(f"{nombre} mide {imagen.size} y no {lado} x {lado}")

    por_lado = {
        16: minima,
        24: reducir(pequena, 24),
        32: pequena,
        48: ampliar(grande, 1, (48, 48)),
        64: ampliar(pequena, 2, (64, 64)),
        128: ampliar(grande, 3, (128, 128)),
        256: ampliar(grande, 6, (256, 256)),
    }

    escribir("web/logo.png", png(ampliar(grande, 5, LOGO)))
    escribir("res/ventana-32.png", png(por_lado[32]))
    escribir("res/icons/32x32.png", png(por_lado[32]))
    escribir("res/icons/128x128.png", png(por_lado[128]))
    escribir("res/icons/128x128@2x.png", png(por_lado[256]))
    escribir("res/icons/icon.ico", ico([por_lado[lado] for lado in TAMANOS_ICO]))


if __name__ == "__main__":
    main()
