"""La máquina y las herramientas de la pasada, para la cabecera del informe."""

import os
import platform
import subprocess

from medicion.entorno import PYTHON


def version(orden):
    try:
        p = subprocess.run(orden, capture_output=True, text=True)
        texto = (p.stdout or p.stderr).strip().splitlines()
        return texto[0] if texto else "?"
    except OSError:
        return "not installed"


def enlace_curl(tavoki):
    enlazadas = subprocess.run(["ldd", tavoki], capture_output=True, text=True).stdout
    if "libcurl" in enlazadas:
        return "tavoki-patch: the system's shared libcurl"
    return "tavoki-patch: libcurl linked statically (HTTPS-only build of `scripts/curl-ligero`)"


def maquina(tavoki):
    modelo = "?"
    with open("/proc/cpuinfo") as f:
        for linea in f:
            if linea.startswith("model name"):
                modelo = linea.split(":", 1)[1].strip()
                break
        f.seek(0)
        sha = "sha_ni" in f.read()
    with open("/proc/meminfo") as f:
        memoria = int(f.readline().split()[1]) / (1 << 20)
    debian = open("/etc/debian_version").read().strip() if os.path.exists("/etc/debian_version") else "?"
    return [
        f"CPU: {modelo}, {os.cpu_count()} cores (nproc), SHA extensions: {'yes' if sha else 'no'}",
        f"memory: {memoria:.1f} GiB; kernel {platform.release()}; Debian {debian}",
        "tools: " + "; ".join([
            version(["openssl", "version"]),
            version(["sha256sum", "--version"]),
            version([PYTHON, "--version"]),
            version(["curl", "--version"]),
            version(["wget", "--version"]),
            version(["aria2c", "--version"]),
            version(["nginx", "-v"]),
            version(["find", "--version"]),
        ]),
        enlace_curl(tavoki),
    ]
