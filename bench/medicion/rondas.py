"""Rondas intercaladas (A B C D, A B C D, ...), su mediana y la espera a una máquina tranquila."""

import os
import statistics
import time

from medicion.entorno import aviso


def mediana(valores):
    return statistics.median(valores) if valores else float("nan")


def rondas_intercaladas(rondas, participantes, antes=None):
    """participantes: lista de (clave, función que devuelve una Medida con extras)."""
    resultados = {clave: [] for clave, _ in participantes}
    for r in range(rondas):
        for clave, funcion in participantes:
            if antes:
                antes(clave)
            carga = os.getloadavg()[0]
            medida = funcion()
            medida.carga = carga
            resultados[clave].append(medida)
        aviso(f"  round {r + 1}/{rondas}: " + ", ".join(
            f"{c} {resultados[c][-1].reloj:.3f}s" for c, _ in participantes))
    return resultados


def esperar_carga(maximo, minutos):
    limite = time.monotonic() + minutos * 60
    while True:
        carga = os.getloadavg()[0]
        if carga <= maximo or time.monotonic() >= limite:
            aviso(f"load average {carga:.2f} (target ≤ {maximo}); starting")
            return
        aviso(f"load average {carga:.2f} > {maximo}; waiting")
        time.sleep(30)
