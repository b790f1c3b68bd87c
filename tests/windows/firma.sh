#!/usr/bin/env bash
# Firma Authenticode con un certificado de firma de código hecho aquí (clave con contraseña en
# un archivo): `osslsigncode verify` la acepta con la raíz de la prueba, rechaza el original
# sin firma, y los ejecutables firmados (dos veces: se vuelve a firmar) siguen corriendo con
# wine.
#   firma.sh FUENTES ENVOLTORIO_WINE PREFIJO PROGRAMA.exe...
set -euo pipefail
fuentes=$1 wine=$2 prefijo=$3
shift 3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fallo() {
    echo "FAIL: $*" >&2
    exit 1
}

cd "$tmp"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -sha256 -days 30 \
    -subj "/CN=TavoKI test signing root" -keyout raiz.key -out raiz.pem \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    2>/dev/null
echo "una contraseña de prueba" >contrasena
openssl req -new -newkey rsa:2048 -sha256 -subj "/CN=TavoKI Test Publisher/O=TavoKI" \
    -keyout firma.key -passout file:contrasena -out firma.csr 2>/dev/null
printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=codeSigning" >firma.ext
openssl x509 -req -in firma.csr -CA raiz.pem -CAkey raiz.key -CAcreateserial -days 30 \
    -sha256 -extfile firma.ext -out firma.pem 2>/dev/null

firmados=()
for programa in "$@"; do
    copia="$tmp/$(basename "$programa")"
    cp "$programa" "$copia"
    osslsigncode verify -CAfile raiz.pem -in "$copia" >/dev/null 2>&1 &&
        fallo "the unsigned $(basename "$programa") passes verification"
    firmados+=("$copia")
done
for vuelta in 1 2; do
    TAVOKI_FIRMA_CONTRASENA=$tmp/contrasena "$fuentes/scripts/firmar-windows" firma.pem firma.key \
        "${firmados[@]}" >/dev/null || fallo "signing failed (round $vuelta)"
    for copia in "${firmados[@]}"; do
        salida=$(osslsigncode verify -CAfile raiz.pem -in "$copia" 2>&1) ||
            fallo "round $vuelta: $(basename "$copia") does not verify: $salida"
        grep -q "TavoKI Test Publisher" <<<"$salida" ||
            fallo "round $vuelta: the signature of $(basename "$copia") does not name the publisher"
    done
done
# Un byte cambiado tras firmar: la verificación falla.
cp "${firmados[0]}" alterado.exe
printf 'X' | dd of=alterado.exe bs=1 seek=200 conv=notrunc 2>/dev/null
osslsigncode verify -CAfile raiz.pem -in alterado.exe >/dev/null 2>&1 &&
    fallo "a signed program changed after signing still verifies"

# Los firmados corren igual.
for copia in "${firmados[@]}"; do
    case $(basename "$copia") in
    tavoki-patch.exe)
        salida=$("$wine" "$prefijo" "$copia" --help) && grep -q "tavoki-patch" <<<"$salida" ||
            fallo "the signed tavoki-patch.exe does not run"
        ;;
    tavoki-windows-comprobacion.exe)
        salida=$("$wine" "$prefijo" "$copia") && grep -q "windows: ok" <<<"$salida" ||
            fallo "the signed self-check does not pass"
        ;;
    esac
done
echo "signed ${#firmados[@]} programs twice; verified; tampering detected; signed programs run"
