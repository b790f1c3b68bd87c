"""La jornada: N actualizaciones a la vez en carpetas vacías, la publicación de un parche nuevo
a media descarga, y rondas de check + update hasta que cada carpeta es el parche nuevo byte a
byte, con tope de rondas y de tiempo."""

import time
from dataclasses import dataclass, field
from typing import Callable

from dia_parche import clientes
from dia_parche.parche import contenido


@dataclass
class Ajustes:
    patch: str
    red: list  # --server URL --ca RAIZ [--key PUB]
    carpetas: list
    nueva: dict  # contenido esperado al final: ruta -> sha256
    publicar: Callable[[], None]
    disparo: Callable[[], bool]  # ¿ya es momento de publicar?
    max_rondas: int = 6
    limite_s: float = 600.0


@dataclass
class Ronda:
    numero: int
    comprobaciones: list = field(default_factory=list)
    actualizaciones: list = field(default_factory=list)
    fin_s: float = 0.0  # desde el inicio de la jornada, al acabar su último proceso
    exactas: int = 0  # carpetas iguales al parche nuevo al acabar la ronda
    al_dia_pero_distintas: list = field(default_factory=list)


@dataclass
class Jornada:
    rondas: list
    publicado_s: float  # cuándo terminó la subida, desde el inicio
    publicado_a_tiempo: bool  # antes de que acabara la primera ronda
    convergencia: Ronda | None  # la ronda en que la última carpeta quedó exacta
    pendientes: list  # carpetas que no llegaron


def correr(a: Ajustes) -> Jornada:
    inicio = time.monotonic()
    hasta = inicio + a.limite_s
    publicado = []

    def publicar_si_toca():
        if not publicado and a.disparo():
            a.publicar()
            publicado.append(time.monotonic() - inicio)

    ronda = Ronda(0)
    ronda.actualizaciones = clientes.esperar(
        clientes.lanzar(a.patch, "update", a.carpetas, a.red), hasta, publicar_si_toca)
    a_tiempo = bool(publicado)
    if not publicado:
        a.publicar()
        publicado.append(time.monotonic() - inicio)
    rondas = [ronda]
    pendientes = _cerrar_ronda(ronda, a, a.carpetas, inicio)

    while pendientes and len(rondas) <= a.max_rondas and time.monotonic() < hasta:
        ronda = Ronda(len(rondas))
        ronda.comprobaciones = clientes.esperar(
            clientes.lanzar(a.patch, "check", pendientes, a.red), hasta)
        al_dia = {e.carpeta for e in ronda.comprobaciones if e.al_dia}
        faltan = [c for c in pendientes if c not in al_dia]
        if faltan:
            ronda.actualizaciones = clientes.esperar(
                clientes.lanzar(a.patch, "update", faltan, a.red), hasta)
        rondas.append(ronda)
        # Un cliente que dice estar al día sin serlo no cambiaría en otra ronda.
        ronda.al_dia_pero_distintas = [c for c in al_dia if contenido(c) != a.nueva]
        pendientes = _cerrar_ronda(ronda, a, pendientes, inicio)

    convergencia = rondas[-1] if not pendientes else None
    return Jornada(rondas, publicado[0], a_tiempo, convergencia, pendientes)


def _cerrar_ronda(ronda, a, carpetas, inicio):
    ronda.fin_s = time.monotonic() - inicio
    pendientes = [c for c in carpetas if contenido(c) != a.nueva]
    ronda.exactas = len(a.carpetas) - len(pendientes)
    return pendientes
