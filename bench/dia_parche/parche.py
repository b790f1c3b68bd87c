"""Los dos parches de una jornada (el de antes y el que se publica a media descarga), su
publicación y su subida al origen en el orden del README."""

import hashlib
import os
import random
import shutil
import subprocess

# Lo que el motor guarda en la raíz del cliente: la caché local y la versión firmada aceptada.
PROPIOS_DEL_MOTOR = {".tavo-cache.json", ".tavo-version.json", ".tavo-files.txt"}
SUFIJO_TEMPORAL = ".part"


def escribir(ruta, datos):
    os.makedirs(os.path.dirname(ruta) or ".", exist_ok=True)
    with open(ruta, "wb") as archivo:
        archivo.write(datos)


def leer(ruta):
    with open(ruta, "rb") as archivo:
        return archivo.read()


def resumen(ruta):
    digest = hashlib.sha256()
    with open(ruta, "rb") as archivo:
        for trozo in iter(lambda: archivo.read(1 << 20), b""):
            digest.update(trozo)
    return digest.hexdigest()


def fuentes(base, tabla, semilla):
    """Escribe base/vieja y base/nueva. `tabla`: (ruta, bytes, cambio), con cambio "igual"
    (el mismo en los dos), "cambia" (otro contenido en la nueva) o "nuevo" (sólo en la
    nueva). Devuelve las dos carpetas."""
    azar = random.Random(semilla)
    vieja, nueva = os.path.join(base, "vieja"), os.path.join(base, "nueva")
    for ruta, tamano, cambio in tabla:
        datos = azar.randbytes(tamano)
        if cambio != "nuevo":
            escribir(os.path.join(vieja, ruta), datos)
        escribir(os.path.join(nueva, ruta), azar.randbytes(tamano) if cambio == "cambia" else datos)
    return vieja, nueva


def tabla_sintetica(archivos, mib, parte_cambiada=1 / 3):
    """Un cliente de `archivos` paquetes de tamaños desiguales que suman unos `mib` MiB, más
    TavoKI.exe y un texto; cambia uno de cada 1/parte_cambiada paquetes y añade uno."""
    azar = random.Random(archivos * 1000 + mib)
    pesos = [azar.uniform(0.3, 1.7) for _ in range(archivos)]
    total = mib << 20
    cada = max(1, round(1 / parte_cambiada))
    tabla = [("TavoKI.exe", 200_000, "igual"), ("System/textos.ini", 4_000, "cambia")]
    for i, peso in enumerate(pesos):
        tabla.append((f"data/pack_{i:03}.bin", int(total * peso / sum(pesos)),
                      "cambia" if i % cada == 1 else "igual"))
    tabla.append(("data/pack_nuevo.bin", total // max(archivos, 1), "nuevo"))
    return tabla


def publicar(patch, fuente, salida, clave=None, tras=None):
    """Con `tras` (el árbol en línea) y clave, la secuencia firmada sigue a la de su manifiesto,
    como cuando el operador publica en una copia del árbol servido: en una carpeta vacía sería
    la hora, y dos publicaciones en el mismo segundo tendrían la misma."""
    if tras and clave:
        os.makedirs(salida, exist_ok=True)
        shutil.copy(os.path.join(tras, "manifest.json"), os.path.join(salida, "manifest.json"))
    orden = [patch, "publish", fuente, salida, "--generated", "2024-01-01T00:00:00Z"]
    if clave:
        orden += ["--sign", clave]
    subprocess.run(orden, check=True, capture_output=True, timeout=300)


def subir(publicado, arbol):
    """Lleva al origen lo que publish dejó en `publicado`, como una subida del operador: files/
    primero, después manifest.json.sig y por último manifest.json. Devuelve cuántos subió."""
    return subir_archivos(publicado, arbol) + sum(
        subir_uno(publicado, arbol, nombre) for nombre in ("manifest.json.sig", "manifest.json"))


def subir_archivos(publicado, arbol):
    """files/: cada archivo a un nombre temporal y luego renombrado, como rsync, y sólo los que
    cambian. Devuelve cuántos subió."""
    subidos = 0
    origen_files = os.path.join(publicado, "files")
    for base, _, nombres in sorted(os.walk(origen_files)):
        for nombre in sorted(nombres):
            ruta = os.path.join(base, nombre)
            destino = os.path.join(arbol, "files", os.path.relpath(ruta, origen_files))
            if os.path.exists(destino) and resumen(destino) == resumen(ruta):
                continue
            _poner(ruta, destino)
            subidos += 1
    return subidos


def subir_uno(publicado, arbol, nombre):
    """Un archivo de la raíz del árbol (la firma o el manifiesto), si publish lo escribió."""
    ruta = os.path.join(publicado, nombre)
    if not os.path.exists(ruta):
        return 0
    _poner(ruta, os.path.join(arbol, nombre))
    return 1


def _poner(ruta, destino):
    datos = leer(ruta)
    temporal = os.path.join(os.path.dirname(destino), "." + os.path.basename(destino) + ".subida")
    escribir(temporal, datos)
    os.replace(temporal, destino)


def envejecer(arbol, segundos):
    """Atrasa la fecha de cada archivo del árbol: un parche subido hace un rato. El ETag y el
    Last-Modified de nginx son fecha (en segundos) y tamaño: dos contenidos del mismo tamaño
    subidos en el mismo segundo se revalidarían como iguales."""
    for base, _, nombres in os.walk(arbol):
        for nombre in nombres:
            ruta = os.path.join(base, nombre)
            estado = os.stat(ruta)
            os.utime(ruta, (estado.st_atime - segundos, estado.st_mtime - segundos))


def contenido(carpeta):
    """Cada archivo de la carpeta con su resumen, salvo los propios del motor."""
    resultado = {}
    for base, _, nombres in os.walk(carpeta):
        for nombre in nombres:
            ruta = os.path.join(base, nombre)
            relativa = os.path.relpath(ruta, carpeta)
            if relativa not in PROPIOS_DEL_MOTOR:
                resultado[relativa] = resumen(ruta)
    return resultado


def temporales(carpeta):
    return sorted(os.path.relpath(os.path.join(base, nombre), carpeta)
                  for base, _, nombres in os.walk(carpeta)
                  for nombre in nombres if nombre.endswith(SUFIJO_TEMPORAL))


def bytes_en_disco(carpeta):
    """Lo bajado hasta ahora: archivos colocados y temporales a medias."""
    total = 0
    for base, _, nombres in os.walk(carpeta):
        for nombre in nombres:
            try:
                total += os.path.getsize(os.path.join(base, nombre))
            except OSError:
                pass  # colocado por un renombrado entre el listado y la consulta
    return total
