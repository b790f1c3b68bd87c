"""Comprobación de la salida de cada medida: una cifra sólo vale si el trabajo se hizo entero."""

import json
import re


def plan_al_dia(ruta, esperados):
    with open(ruta, "rb") as f:
        plan = json.loads(f.read())
    if plan.get("al_dia") != esperados or plan.get("pendientes"):
        raise RuntimeError(f"unexpected plan in {ruta}: al_dia={plan.get('al_dia')}, "
                           f"pendientes={len(plan.get('pendientes', []))}")


def dgst_correcto(ruta, manifiesto):
    esperado = {a["path"]: a["sha256"] for a in manifiesto["files"]}
    vistos = 0
    with open(ruta, "rb") as f:
        for linea in f.read().decode().splitlines():
            m = re.fullmatch(r"SHA2?-?256\((.*)\)= ([0-9a-f]{64})", linea)
            if not m or esperado.get(m.group(1)) != m.group(2):
                raise RuntimeError(f"openssl dgst: unexpected line {linea!r}")
            vistos += 1
    if vistos != len(esperado):
        raise RuntimeError(f"openssl dgst hashed {vistos} of {len(esperado)} files")


def resultado_update(ruta, total):
    with open(ruta, "rb") as f:
        lineas = f.read().decode().splitlines()
    final = json.loads(lineas[-1])
    if not final.get("ok") or final.get("mensaje") != f"{total} file(s) updated":
        raise RuntimeError(f"tavoki-patch update: {lineas[-1]}")
    if len(lineas) - 1 != total:
        raise RuntimeError(f"tavoki-patch update: {len(lineas) - 1} progress lines, {total} files")
