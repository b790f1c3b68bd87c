"""Comprobación normal con el índice local caliente, a varios números de archivos: tavoki-patch
frente al bucle de os.stat de Python y a find."""

import os

from medicion import programa
from medicion.datos import calentar
from medicion.entorno import PARES, PYTHON, aviso
from medicion.proceso import medir
from medicion.rondas import rondas_intercaladas
from medicion.verificacion import plan_al_dia


def bench_normal(conjuntos, tavoki, rondas):
    ordenes = {
        "tavoki-patch check": "tavoki-patch check CLIENT --json --server URL --ca raiz.pem   (2nd run: cache warm)",
        "python os.stat loop + walk": "python3 bench/pares/estado_bucle.py CLIENT paths",
        "find -printf": "find CLIENT -type f -printf '%s %T@\\n' > /dev/null",
    }
    resultados = {}
    for c in conjuntos:
        calentar(c)
        salida = os.path.join(c.listas, "..", "plan-normal.json")
        # La primera comprobación llena el índice local; se miden las siguientes.
        medir(programa.orden(tavoki, "check", c.cliente, c.url, c.ca), salida=salida)

        def tavoki_normal(c=c, salida=salida):
            m = medir(programa.orden(tavoki, "check", c.cliente, c.url, c.ca), salida=salida)
            plan_al_dia(salida, c.archivos)
            return m

        participantes = [
            ("tavoki-patch check", tavoki_normal),
            ("python os.stat loop + walk",
             lambda c=c: medir([PYTHON, os.path.join(PARES, "estado_bucle.py"), c.cliente, c.lista("rutas")])),
            ("find -printf", lambda c=c: medir(["find", c.cliente, "-type", "f", "-printf", "%s %T@\n"])),
        ]
        aviso(f"normal check, {c.archivos} files")
        resultados[c.archivos] = rondas_intercaladas(rondas, participantes)
    return resultados, ordenes
