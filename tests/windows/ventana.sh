#!/usr/bin/env bash
# La ventana de Windows con wine bajo un Xvfb propio:
#  - el arranque sin WebView2Loader.dll y sin runtime (una DLL de prueba que responde como el
#    cargador real en una máquina sin él): caja de mensaje, estado 101 y la línea de error;
#    sin runtime la caja ofrece (Sí/No) abrir la página de descarga: con No no se abre nada,
#    con Sí la abre el navegador del sistema (aquí uno falso que la anota);
#  - la ventana del shell: clase, título, 880 × 560 lógicos, sin redimensión, maximizable,
#    centrada, icono;
#  - con un segundo argumento, una captura de la ventana en un escritorio de wine.
# Uso: tests/windows/ventana.sh <compilación de Windows> [captura.png]
set -euo pipefail
dir=$(cd "$1" && pwd)
captura=${2:+$(realpath -m "$2")}

if [ -z "${_TAVOKI_EN_XVFB:-}" ]; then
  exec env _TAVOKI_EN_XVFB=1 xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" "$@"
fi

export WINEPREFIX="$dir/wine" WINEDEBUG=-all
# Un wineserver que arrancó sin pantalla no muestra ventanas: uno nuevo, con este Xvfb.
wineserver -k 2>/dev/null || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f >/dev/null 2>&1
fi
trabajo=$(mktemp -d)
trap 'wine reg delete "$navegadores" /f >/dev/null 2>&1 || true; wineserver -k 2>/dev/null || true
      rm -rf "$trabajo"' EXIT

# El navegador del sistema de wine (winebrowser) es aquí un guion que anota lo que se abre.
navegadores='HKCU\Software\Wine\WineBrowser'
abiertas="$trabajo/abiertas"
printf '#!/bin/sh\necho "$@" >> "%s"\n' "$abiertas" > "$trabajo/navegador"
chmod +x "$trabajo/navegador"
wine reg add "$navegadores" /v Browsers /t REG_SZ /d "$trabajo/navegador" /f >/dev/null 2>&1

ventanas() { echo "Z:${1//\//\\}"; }
prueba="$dir/tavoki-ventana-prueba.exe"
lanzador="$dir/TavoKI-Launcher.exe"

pagina_runtime=https://developer.microsoft.com/microsoft-edge/webview2/
fallos=0
# caso | DLL junto al ejecutable | texto en la caja | comienzo del error tras "...launcher: " |
# botón que se pulsa (ok, o si/no si la caja pregunta)
while IFS='|' read -r caso dll caja error respuesta; do
  mkdir -p "$trabajo/$caso"
  cp "$lanzador" "$trabajo/$caso/TavoKI-Launcher.exe"
  [ -n "$dll" ] && cp "$dir/$dll" "$trabajo/$caso/WebView2Loader.dll"
  echo "== $caso"
  if ! wine "$prueba" arranque "$(ventanas "$trabajo/$caso/TavoKI-Launcher.exe")" "$caja" "$error" \
      "$respuesta" | tr -d '\r'; then
    fallos=$((fallos + 1))
  fi
  if [ "$respuesta" != ok ]; then
    # Cuando wine termina con todos sus procesos, lo que el lanzador abrió ya está anotado.
    wineserver -w
    esperado=""
    [ "$respuesta" = si ] && esperado=$pagina_runtime
    abierto=$(cat "$abiertas" 2>/dev/null || true)
    rm -f "$abiertas"
    if [ "$abierto" != "$esperado" ]; then
      echo "FALLO: answering $respuesta opens '${esperado}', opened '${abierto}'"
      fallos=$((fallos + 1))
    fi
  fi
done <<'CASOS'
without_the_loader||WebView2Loader.dll could not be loaded from|WebView2Loader.dll could not be loaded from Z:\|ok
without_the_runtime_no|cargador-sin-runtime/WebView2Loader.dll|The Microsoft Edge WebView2 Runtime is not installed (HRESULT 0x80070002).|the Microsoft Edge WebView2 Runtime is not installed (HRESULT 0x80070002)|no
without_the_runtime_yes|cargador-sin-runtime/WebView2Loader.dll|The Microsoft Edge WebView2 Runtime is not installed (HRESULT 0x80070002).|the Microsoft Edge WebView2 Runtime is not installed (HRESULT 0x80070002)|si
CASOS

echo "== window"
wine "$prueba" marco | tr -d '\r' || fallos=$((fallos + 1))

if [ -n "$captura" ]; then
  wineserver -k 2>/dev/null || true
  wine explorer /desktop=tavoki,1280x800 "$prueba" marco 4000 >/dev/null 2>&1 &
  sleep 3
  mkdir -p "$(dirname "$captura")"
  import -window root "$captura"
  wait || true
  echo "screenshot: $captura"
fi
[ "$fallos" -eq 0 ]
