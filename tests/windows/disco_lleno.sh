#!/usr/bin/env bash
# La prueba de disco lleno de Windows contra un disco lleno de verdad: un tmpfs de 1 MiB montado
# aquí (hace falta ser root), que wine ve en la unidad Z:. Sin poder montarlo, se salta (77).
#   disco_lleno.sh WINE-EJECUTAR PREFIJO PRUEBA.exe
set -euo pipefail
carpeta=$(mktemp -d /tmp/tavoki-disco-lleno.XXXXXX)
if ! mount -t tmpfs -o size=1m tmpfs "$carpeta" 2>/dev/null; then
    rmdir "$carpeta"
    echo "skipped: cannot mount a tmpfs here (not root?)"
    exit 77
fi
trap 'umount -l "$carpeta"; rmdir "$carpeta"' EXIT
TAVOKI_DISCO_LLENO="Z:${carpeta//\//\\}" "$1" "$2" "$3" --gtest_filter='EspacioDisco.*'
