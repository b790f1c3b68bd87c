"""Muchos archivos pequeños en una sola carpeta: actualización a una carpeta vacía
(tavoki-patch frente a curl -Z 3, solo y con sha256sum -c, y aria2c -j3), y después las
comprobaciones normal y forzada de la carpeta que dejó tavoki-patch."""

import dataclasses
import os
import shutil

from medicion.actualizacion import (ARIA2, CURL_Y_SUMAS, dejar_al_dia, escribir_listas, orden_aria2,
                                    orden_curl, orden_sumas, ordenes_para_informe, participantes_update,
                                    urls_de, vaciar)
from medicion.datos import calentar
from medicion.entorno import aviso
from medicion.forzada import participantes_forzada
from medicion.normal import bench_normal
from medicion.rondas import rondas_intercaladas

CURL = "curl -Z --parallel-max 3"
# De la comprobación forzada sólo cuentan aquí los que hashean; las filas de sólo lectura no.
HASHEAN = 4


@dataclasses.dataclass
class ResultadoConjunto:
    titulo: str
    plano: bool
    archivos: int
    bytes: int
    tamano_min: int
    tamano_max: int
    update: dict
    normal: dict
    forzada: dict
    ordenes: dict


def ordenes_pares(listas, ca, destino, sumas):
    """curl escribiendo las mismas rutas relativas, sin más y verificado después, y aria2c."""
    curl = orden_curl(ca, listas.curl, "--create-dirs")
    return {
        CURL: curl,
        CURL_Y_SUMAS: curl + orden_sumas(destino, sumas),
        ARIA2: orden_aria2(listas, ca, destino),
    }


def medir_conjunto(c, tavoki, rondas):
    archivos = c.manifiesto()["files"]
    destino = os.path.join(c.base, "descarga")
    carpeta_listas = os.path.join(c.base, "descarga-listas")
    listas = escribir_listas(carpeta_listas, destino, urls_de(c, archivos), archivos)
    ordenes_shell = ordenes_pares(listas, c.ca, destino, c.lista("sumas"))
    salida = os.path.join(c.base, "update.jsonl")
    # El registro de nginx de pasadas anteriores sobra (a 50.000 archivos crece ~150 MB por
    # pasada); nginx escribe al final (O_APPEND), así que vaciarlo en marcha es seguro.
    if os.path.exists(c.registro()):
        os.truncate(c.registro(), 0)
    participantes = participantes_update(c, tavoki, destino, salida, ordenes_shell)
    aviso(f"many small files, {c.nombre}: update into an empty folder")
    update = rondas_intercaladas(rondas, participantes, antes=lambda _clave: vaciar(destino))

    # Las comprobaciones miden lo que dejó una actualización de tavoki-patch.
    dejar_al_dia(c, tavoki, destino, salida, os.path.join(c.base, "tras-update.json"))
    resultado = c.en(destino)
    normales, ordenes_normal = bench_normal([resultado], tavoki, rondas)
    calentar(resultado)
    forzadas, ordenes_forzada = participantes_forzada(resultado, tavoki)
    aviso(f"many small files, {c.nombre}: forced check (warm cache)")
    forzada = rondas_intercaladas(rondas, forzadas[:HASHEAN])
    shutil.rmtree(destino, ignore_errors=True)

    tamanos = [a["size"] for a in archivos]
    ordenes = {**ordenes_para_informe(ordenes_shell, c.ca, destino, carpeta_listas, c.lista("sumas")),
               **ordenes_normal, **{k: ordenes_forzada[k] for k in forzada}}
    return ResultadoConjunto(c.titulo, c.plano, len(archivos), sum(tamanos), min(tamanos), max(tamanos),
                             update, normales[c.archivos], forzada, ordenes)


def bench_muchos_archivos(conjuntos, tavoki, rondas):
    """Un ResultadoConjunto por conjunto, en el orden dado."""
    return [medir_conjunto(c, tavoki, rondas) for c in conjuntos]


def cargas_muchos(resultados):
    """Carga (1 min) al empezar cada medida de la etapa."""
    return [m.carga for r in resultados for etapa in (r.update, r.normal, r.forzada)
            for medidas in etapa.values() for m in medidas]
