#!/usr/bin/env python3
"""Genera una carpeta de cliente sintética, igual para la misma semilla.

Forma de un cliente real: miles de archivos pequeños (unos KB) bajo data/, System/ y
SystemEN/, unos cientos de cientos de KB y unos pocos paquetes grandes que se llevan
casi todo el tamaño. El contenido es pseudoaleatorio (no se comprime), así que ni el
transporte ni el disco lo abaratan.

    bench/generar_cliente.py [--seed N] [--files N] [--total-mib N] [--flat] OUT

--total-mib 200 da una medición rápida; ~1024 la completa (paquetes de 50 a 300 MB).
--flat: sólo archivos de 1 a 8 KiB, todos en data/ (la etapa de muchos archivos pequeños).
"""

import argparse
import os
import random
import sys

MIB = 1 << 20
TROZO = MIB

# Carpetas de data/ con su peso y las extensiones que llevan.
CARPETAS_DATA = [
    ("data/texture/interface", 6, [".bmp", ".tga"]),
    ("data/texture/effect", 4, [".bmp", ".tga"]),
    ("data/texture/map", 5, [".bmp", ".jpg"]),
    ("data/sprite/monster", 6, [".spr", ".act"]),
    ("data/sprite/item", 5, [".spr", ".act"]),
    ("data/sprite/npc", 3, [".spr", ".act"]),
    ("data/model/prop", 4, [".rsm"]),
    ("data/wav/effect", 3, [".wav"]),
    ("data/map", 2, [".gat", ".gnd", ".rsw"]),
    ("data/luafiles/datainfo", 1, [".lub"]),
]
CARPETAS_SISTEMA = [
    ("System", 1, [".lua", ".lub", ".txt"]),
    ("SystemEN", 1, [".lua", ".lub", ".txt"]),
]
# Nombres raros a propósito: blancos y letras no ASCII viajan codificados en la URL.
NOMBRES_RAROS = ["a b", "copy of map", "caf\u00e9", "\u00f1and\u00fa", "#tag"]


def nombre_base(azar, i):
    if i % 997 == 0:
        return NOMBRES_RAROS[(i // 997) % len(NOMBRES_RAROS)] + f" {i}"
    return f"{azar.choice(['obj', 'fx', 'tile', 'ui', 'm', 'item'])}_{i:05d}"


def planificar_plano(semilla, archivos):
    """Lista de (ruta, tamaño): todos en data/, de 1 a 8 KiB, como la carpeta de paquetes de
    un juego con miles de archivos sueltos."""
    azar = random.Random(f"plano:{semilla}")
    extensiones = [".spr", ".act", ".bmp", ".tga", ".lub", ".wav"]
    return sorted((f"data/{nombre_base(azar, i)}{azar.choice(extensiones)}", azar.randint(1024, 8192))
                  for i in range(archivos))


def planificar(semilla, archivos, total):
    """Lista de (ruta relativa, tamaño), ordenada por ruta."""
    azar = random.Random(f"plan:{semilla}")
    paquetes_max = 6
    if archivos < paquetes_max + 10:
        sys.exit("generar_cliente: --files must be at least 16")

    medianos = round(archivos * 0.03)
    # Pequeños: unos KB, con cola hacia decenas de KB (lognormal, mediana ~4 KB).
    pequenos_tam = [max(64, min(64 * 1024, int(azar.lognormvariate(8.3, 0.9))))
                    for _ in range(archivos)]
    medianos_tam = [azar.randint(100 * 1024, 900 * 1024) for _ in range(medianos)]

    # Los paquetes se llevan lo que queda; si el total es muy pequeño, el resto se encoge
    # para que a los paquetes les quede al menos el 60 %.
    resto = pequenos_tam + medianos_tam
    suma = sum(resto)
    if suma > total * 0.4:
        factor = total * 0.4 / suma
        resto = [max(1, int(t * factor)) for t in resto]
        suma = sum(resto)
    para_paquetes = total - suma
    paquetes = max(2, min(paquetes_max, round(para_paquetes / (175 * MIB))))
    pesos = [azar.uniform(50, 300) for _ in range(paquetes)]
    paquetes_tam = [int(para_paquetes * p / sum(pesos)) for p in pesos]
    paquetes_tam[0] += para_paquetes - sum(paquetes_tam)

    pequenos = archivos - medianos - paquetes
    tamanos = resto[:pequenos] + resto[archivos:archivos + medianos]
    # Los pequeños que sobran del sorteo devuelven su parte a los paquetes: el total cuadra.
    paquetes_tam[0] += sum(resto[pequenos:archivos])

    rutas = set()
    plan = []
    carpetas = CARPETAS_DATA + CARPETAS_SISTEMA
    pesos_carpeta = [p for _, p, _ in CARPETAS_DATA] + [1.5, 1.0]
    for i, tam in enumerate(tamanos):
        carpeta, _, extensiones = azar.choices(carpetas, weights=pesos_carpeta)[0]
        ruta = f"{carpeta}/{nombre_base(azar, i)}{azar.choice(extensiones)}"
        assert ruta not in rutas
        rutas.add(ruta)
        plan.append((ruta, tam))
    for i, tam in enumerate(paquetes_tam):
        plan.append((f"data/pack{i + 1:02d}.grf", tam))
    plan.sort()
    return plan


def escribir(raiz, semilla, ruta, tam):
    destino = os.path.join(raiz, *ruta.split("/"))
    os.makedirs(os.path.dirname(destino), exist_ok=True)
    # Una secuencia por archivo: el contenido no depende del orden ni de los demás.
    azar = random.Random(f"datos:{semilla}:{ruta}")
    with open(destino, "wb") as salida:
        quedan = tam
        while quedan:
            n = min(TROZO, quedan)
            salida.write(azar.randbytes(n))
            quedan -= n


def main():
    opciones = argparse.ArgumentParser(description="Synthetic TavoKI client folder.")
    opciones.add_argument("out", metavar="OUT", help="folder to create (must not exist or be empty)")
    opciones.add_argument("--seed", type=int, default=1)
    opciones.add_argument("--files", type=int, default=5321)
    opciones.add_argument("--total-mib", type=float, default=200)
    opciones.add_argument("--flat", action="store_true",
                          help="every file 1-8 KiB in data/ alone (--total-mib is not used)")
    args = opciones.parse_args()

    if os.path.exists(args.out) and (not os.path.isdir(args.out) or os.listdir(args.out)):
        sys.exit(f"generar_cliente: {args.out} exists and is not an empty folder")
    total = int(args.total_mib * MIB)
    if not args.flat and total < args.files * 2:
        sys.exit("generar_cliente: --total-mib too small for --files")

    plan = planificar_plano(args.seed, args.files) if args.flat else planificar(args.seed, args.files, total)
    os.makedirs(args.out, exist_ok=True)
    for ruta, tam in plan:
        escribir(args.out, args.seed, ruta, tam)
    escrito = sum(t for _, t in plan)
    grandes = sum(1 for r, _ in plan if r.startswith("data/pack"))
    print(f"generar_cliente: {len(plan)} files, {escrito} bytes ({escrito / MIB:.1f} MiB), "
          f"{grandes} packs, seed {args.seed} -> {args.out}", file=sys.stderr)


if __name__ == "__main__":
    main()
