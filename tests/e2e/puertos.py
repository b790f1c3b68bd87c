#!/usr/bin/env python3
"""Puertos del bucle local para los servidores de parches de la demo y de las pruebas: si nginx
puede escuchar en uno, quién lo tiene tomado y cuál usar cuando el de siempre no está libre.

Uso desde la shell (la demo):
  puertos.py elegir QUIEN HABITUAL       imprime HABITUAL, o si está tomado otro libre (y avisa)
  puertos.py exigir QUIEN PUERTO PISTA   imprime PUERTO, o si no está libre sale con 1 y una
                                         línea que dice quién lo tiene y PISTA (cómo elegir otro)
"""

import errno
import os
import socket
import sys

# Se buscan por encima del habitual y muy por debajo de los efímeros (32768 y más): ninguna
# conexión saliente lo toma entre una parada de nginx y su siguiente arranque, y la elección es
# la misma mientras siga tomado el habitual, así que el lanzador no se recompila en cada vuelta.
TRAMO = 100


def del_sistema():
    # Puertos altos que da el sistema: ninguno está en la lista que los navegadores bloquean.
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def impedimento(puerto):
    """None si nginx puede escuchar en el puerto; si no, por qué, en inglés y sin punto final.

    Como scripts/servidor-parches: 127.0.0.1 y, si el bucle local tiene IPv6, [::1] (sólo v6);
    con SO_REUSEADDR, como nginx, para que las conexiones en TIME_WAIT no cuenten."""
    for familia, direccion in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
        try:
            s = socket.socket(familia, socket.SOCK_STREAM)
        except OSError:
            continue  # sistema sin IPv6
        with s:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            if familia == socket.AF_INET6:
                s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
            try:
                s.bind((direccion, puerto))
            except OSError as error:
                if error.errno == errno.EADDRNOTAVAIL:
                    continue  # sin ::1: servidor-parches tampoco escucha ahí
                if error.errno != errno.EADDRINUSE:
                    return f"port {puerto} cannot be used ({error.strerror})"
                quien = quien_escucha(puerto)
                return f"port {puerto} is taken" + (f" by {quien}" if quien else "")
    return None


def quien_escucha(puerto):
    """"nombre (pid N)" del proceso que escucha en el puerto, o "" si no se ve (p. ej. es de
    otro usuario): lo mismo que `ss -ltnp`, sin depender de que esté instalado."""
    nodos = set()
    for tabla in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(tabla) as archivo:
                for linea in archivo.readlines()[1:]:
                    campos = linea.split()
                    # 0A: LISTEN; la dirección local va en hexadecimal, "IP:PUERTO".
                    if campos[3] == "0A" and int(campos[1].rsplit(":", 1)[1], 16) == puerto:
                        nodos.add(f"socket:[{campos[9]}]")
        except OSError:
            pass
    if not nodos:
        return ""
    # Por pid creciente: de nginx sale el proceso maestro antes que sus trabajadores.
    for pid in sorted((p for p in os.listdir("/proc") if p.isdigit()), key=int):
        try:
            descriptores = os.listdir(f"/proc/{pid}/fd")
            if any(os.readlink(f"/proc/{pid}/fd/{fd}") in nodos for fd in descriptores):
                with open(f"/proc/{pid}/comm") as archivo:
                    return f"{archivo.read().strip()} (pid {pid})"
        except OSError:
            continue  # de otro usuario, o ya terminado
    return ""


def elegir(habitual):
    """(puerto, aviso): el habitual y "" si está libre; si no, el primero libre por encima y un
    aviso de una línea con el motivo."""
    motivo = impedimento(habitual)
    if motivo is None:
        return habitual, ""
    puerto = next((p for p in range(habitual + 1, habitual + TRAMO) if impedimento(p) is None),
                  None) or del_sistema()
    return puerto, f"{motivo}; using port {puerto} instead"


def main(argumentos):
    if len(argumentos) not in (3, 4) or argumentos[0] not in ("elegir", "exigir"):
        print(__doc__.split("\n\n", 1)[1], file=sys.stderr)
        return 2
    orden, quien, texto = argumentos[:3]
    pista = argumentos[3] if len(argumentos) == 4 else "choose another port"
    if not texto.isdigit() or not 1 <= int(texto) <= 65535:
        print(f"{quien}: bad port {texto!r}; {pista}", file=sys.stderr)
        return 1
    puerto = int(texto)
    if orden == "elegir":
        puerto, aviso = elegir(puerto)
        if aviso:
            print(f"{quien}: {aviso}", file=sys.stderr)
    else:
        motivo = impedimento(puerto)
        if motivo:
            print(f"{quien}: {motivo}; {pista}", file=sys.stderr)
            return 1
    print(puerto)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
