"""Actualización a una carpeta vacía: tavoki-patch update frente a curl, wget y aria2c (más
sha256sum), con los saludos TLS y las peticiones que nginx registra en cada vuelta."""

import dataclasses
import os
import shlex
import shutil
import time
import urllib.parse

from medicion import programa, servidor
from medicion.entorno import aviso
from medicion.proceso import medir
from medicion.rondas import rondas_intercaladas
from medicion.verificacion import plan_al_dia, resultado_update


# Los nombres de fila que también usa la etapa de muchos archivos pequeños.
TAVOKI = "tavoki-patch update --json"
CURL_Y_SUMAS = "curl --parallel-max 3 + sha256sum -c"
ARIA2 = "aria2c -j3 --checksum (no control-file saves)"


@dataclasses.dataclass
class ListasDescarga:
    curl: str
    curl_nulo: str
    wget: list
    aria2: str


def escribir_listas(listas, destino, urls, archivos):
    """Lo que cada par lee para descargar `urls` a `destino`, escrito en la carpeta `listas`."""
    os.makedirs(listas, exist_ok=True)

    # curl: un archivo de configuración con url/output por archivo.
    def config_curl(nombre, salida_de):
        ruta = os.path.join(listas, nombre)
        with open(ruta, "w", encoding="utf-8") as f:
            for url, a in zip(urls, archivos):
                f.write(f'url = "{url}"\noutput = "{salida_de(a)}"\n')
        return ruta

    curl_cfg = config_curl("curl.cfg", lambda a: os.path.join(destino, a["path"]))
    curl_nulo = config_curl("curl-null.cfg", lambda a: "/dev/null")
    # wget: la lista partida en tres trozos seguidos (mismo orden que el plan).
    trozos = []
    for i in range(3):
        ruta = os.path.join(listas, f"wget-{i}.txt")
        ini, fin = len(urls) * i // 3, len(urls) * (i + 1) // 3
        with open(ruta, "w", encoding="utf-8") as f:
            f.writelines(u + "\n" for u in urls[ini:fin])
        trozos.append(ruta)
    # aria2c: cada URL con su nombre de salida y su SHA-256.
    aria_txt = os.path.join(listas, "aria2.txt")
    with open(aria_txt, "w", encoding="utf-8") as f:
        for url, a in zip(urls, archivos):
            f.write(f"{url}\n  out={a['path']}\n  checksum=sha-256={a['sha256']}\n")
    return ListasDescarga(curl_cfg, curl_nulo, trozos, aria_txt)


def orden_curl(ca, config, *extra):
    """curl con tres transferencias a la vez sobre un archivo de configuración url/output."""
    q = shlex.quote
    return " ".join(["curl -sS --fail --parallel --parallel-max 3", *extra,
                     f"--cacert {q(ca)} -K {q(config)}"])


def orden_sumas(destino, sumas):
    """La verificación que los pares sin comprobación propia hacen después de bajar."""
    return f" && cd {shlex.quote(destino)} && sha256sum --quiet -c {shlex.quote(sumas)}"


def orden_aria2(listas, ca, destino):
    q = shlex.quote
    return (f"aria2c -q -j3 --auto-save-interval=0 --ca-certificate={q(ca)} -d {q(destino)} "
            f"-i {q(listas.aria2)} --auto-file-renaming=false --allow-overwrite=true")


def ordenes_pares(listas, ca, destino, sumas):
    """Las órdenes de shell de los pares, por su nombre en la tabla."""
    q = shlex.quote
    wget_comun = (f"wget -q --ca-certificate={q(ca)} -nH --cut-dirs=2 -x -P {q(destino)} "
                  f"--restrict-file-names=nocontrol")
    return {
        CURL_Y_SUMAS: orden_curl(ca, listas.curl, "--create-dirs") + orden_sumas(destino, sumas),
        "3 x wget -i + sha256sum -c":
            " ; ".join(f"{wget_comun} -i {q(t)} & p{i}=$!" for i, t in enumerate(listas.wget))
            + " ; wait $p0 && wait $p1 && wait $p2" + orden_sumas(destino, sumas),
        ARIA2: orden_aria2(listas, ca, destino),
        "network limit: curl -Z 3 > /dev/null": orden_curl(ca, listas.curl_nulo),
    }


def aria2_de_fabrica(listas, ca, destino):
    return medir(["bash", "-c", orden_aria2(listas, ca, destino).replace(" --auto-save-interval=0", "")])


def ordenes_para_informe(ordenes_shell, ca, destino, carpeta_listas, sumas):
    """Las órdenes como las lee la tabla: sin las rutas de esta máquina."""
    ordenes = {TAVOKI: "tavoki-patch update EMPTY --json --server URL --ca raiz.pem"}
    for clave, orden in ordenes_shell.items():
        # Las listas primero: la carpeta de destino es prefijo de la suya.
        ordenes[clave] = (orden.replace(carpeta_listas + "/", "").replace(destino, "EMPTY")
                          .replace(ca, "raiz.pem").replace(sumas, "sums"))
    return ordenes


def con_registro(registro, clave, funcion):
    """El participante `clave` con los saludos TLS y las peticiones que nginx vio durante su vuelta."""
    def medida():
        desde = servidor.tamano(registro)
        m = funcion()
        time.sleep(0.05)  # nginx escribe su línea al cerrar la petición
        m.conexiones, m.peticiones = servidor.conexiones_desde(registro, desde)
        return m
    return (clave, medida)


def urls_de(c, archivos):
    return [c.url + "/files/" + urllib.parse.quote(a["path"], safe="/") for a in archivos]


def vaciar(destino):
    shutil.rmtree(destino, ignore_errors=True)
    os.makedirs(destino)
    os.sync()  # lo escrito por la vuelta anterior no debe vaciarse durante ésta


def update_tavoki(tavoki, c, destino, salida, total):
    """La medida de `tavoki-patch update` a `destino`, que sólo vale si bajó los `total`."""
    def medida():
        m = medir(programa.orden(tavoki, "update", destino, c.url, c.ca), salida=salida)
        resultado_update(salida, total)
        return m
    return medida


def participantes_update(c, tavoki, destino, salida, ordenes_shell):
    """tavoki-patch y los pares, cada uno con lo que nginx registró durante su vuelta."""
    registro = c.registro()
    total = len(c.manifiesto()["files"])
    participantes = [con_registro(registro, TAVOKI, update_tavoki(tavoki, c, destino, salida, total))]
    for clave, orden in ordenes_shell.items():
        participantes.append(con_registro(registro, clave, lambda orden=orden: medir(["bash", "-c", orden])))
    return participantes


def dejar_al_dia(c, tavoki, destino, salida, comprobacion):
    """Una actualización más a `destino` vacío; la comprobación normal debe verla al día."""
    total = len(c.manifiesto()["files"])
    vaciar(destino)
    update_tavoki(tavoki, c, destino, salida, total)()
    medir(programa.orden(tavoki, "check", destino, c.url, c.ca), salida=comprobacion)
    plan_al_dia(comprobacion, total)


def bench_update(c, tavoki, trabajo, rondas):
    archivos = c.manifiesto()["files"]
    total_bytes = sum(a["size"] for a in archivos)
    destino = os.path.join(trabajo, "descarga")
    carpeta_listas = os.path.join(trabajo, "descarga-listas")
    listas = escribir_listas(carpeta_listas, destino, urls_de(c, archivos), archivos)
    sumas = c.lista("sumas")
    ca = c.ca
    ordenes_shell = ordenes_pares(listas, ca, destino, sumas)
    salida_t = os.path.join(trabajo, "update.jsonl")
    participantes = participantes_update(c, tavoki, destino, salida_t, ordenes_shell)
    aviso("update into an empty folder")
    resultados = rondas_intercaladas(rondas, participantes, antes=lambda _clave: vaciar(destino))
    # Después de la última vuelta de tavoki: la comprobación normal debe ver todo al día.
    dejar_al_dia(c, tavoki, destino, salida_t, os.path.join(trabajo, "tras-update.json"))
    # aria2c tal como viene guarda y sincroniza (fsync) su archivo de control en cada
    # descarga: con miles de archivos pequeños eso domina. Se mide una vez, aparte.
    vaciar(destino)
    aria_fabrica = aria2_de_fabrica(listas, ca, destino)
    shutil.rmtree(destino, ignore_errors=True)
    ordenes = ordenes_para_informe(ordenes_shell, ca, destino, carpeta_listas, sumas)
    return resultados, ordenes, total_bytes, aria_fabrica
