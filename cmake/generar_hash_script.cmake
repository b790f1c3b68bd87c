# Escribe SALIDA con `extern const std::string_view NOMBRE` = "sha256-<base64>" del archivo
# ARCHIVO: la fuente de script que la política de la página admite por su contenido.
set(alfabeto "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
file(SHA256 "${ARCHIVO}" hex)
string(LENGTH "${hex}" largo)  # 64: 32 bytes, diez grupos de tres y dos bytes sueltos
set(base64 "")
set(posicion 0)
while(posicion LESS largo)
  math(EXPR restante "${largo} - ${posicion}")
  if(restante GREATER_EQUAL 6)
    set(tomar 6)
  else()
    set(tomar ${restante})
  endif()
  string(SUBSTRING "${hex}" ${posicion} ${tomar} grupo)
  # Completa el grupo a tres bytes con ceros; el relleno "=" marca los que faltaban.
  set(relleno_hex "${grupo}000000")
  string(SUBSTRING "${relleno_hex}" 0 6 grupo)
  math(EXPR valor "0x${grupo}")
  math(EXPR bytes "${tomar} / 2")
  math(EXPR letras "${bytes} + 1")
  foreach(i RANGE 0 3)
    if(i LESS letras)
      math(EXPR indice "(${valor} >> (18 - 6 * ${i})) & 63")
      string(SUBSTRING "${alfabeto}" ${indice} 1 letra)
      string(APPEND base64 "${letra}")
    else()
      string(APPEND base64 "=")
    endif()
  endforeach()
  math(EXPR posicion "${posicion} + 6")
endwhile()
file(WRITE "${SALIDA}.tmp"
  "// Generado en la compilación; no editar.\n#include <string_view>\nnamespace ${ESPACIO} {\n"
  "extern const std::string_view ${NOMBRE};\n"
  "const std::string_view ${NOMBRE} = \"sha256-${base64}\";\n}\n")
file(RENAME "${SALIDA}.tmp" "${SALIDA}")
