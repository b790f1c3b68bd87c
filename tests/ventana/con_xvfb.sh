#!/usr/bin/env bash
# Ejecuta la orden dada con un servidor X virtual propio; Xvfb elige un número libre.
set -euo pipefail
temporal=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$temporal/pantalla" 2>"$temporal/xvfb.log" &
servidor=$!
trap 'kill "$servidor" 2>/dev/null || true; wait "$servidor" 2>/dev/null || true; rm -rf "$temporal"' EXIT
for _ in $(seq 100); do
  [ -s "$temporal/pantalla" ] && break
  sleep 0.1
done
[ -s "$temporal/pantalla" ] || { echo "Xvfb did not start" >&2; cat "$temporal/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$temporal/pantalla")"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY
"$@"
