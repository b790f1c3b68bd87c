#!/usr/bin/env bash
# TavoKI-Launcher.exe no importa de forma estática las funciones de escala de Windows 10 1703:
# con ellas en la tabla de importación, un Windows anterior no llega a cargar el programa, y el
# jugador no ve ni su aviso ni el estado 101.
# Uso: tests/windows/importaciones.sh <objdump de mingw> <exe>
set -euo pipefail
tabla=$("$1" -p "$2")
# Sin tabla leída, la ausencia no probaría nada.
grep -qw CreateWindowExW <<<"$tabla" || { echo "FALLO: no import table read from $2"; exit 1; }
if grep -wE 'SetProcessDpiAwarenessContext|GetDpiForSystem|AdjustWindowRectExForDpi' <<<"$tabla"; then
  echo "FALLO: imported statically (above), looked up at run time instead"
  exit 1
fi
echo "no static import of the Windows 10 scale functions"
