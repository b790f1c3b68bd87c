# TAVOKI_PATCH_KEY: la clave pública del publicador (o varias, una tras otra, mientras se cambia
# de clave), o nada. Sólo valen claves P-256 en PEM "PUBLIC KEY" con el punto sin comprimir (lo
# que imprime `tavoki-patch keygen` y `openssl pkey -pubout`): se comprueba aquí, para que una
# clave mal puesta pare la compilación y no cada comprobación de cada jugador. Su DER son 91
# bytes (124 caracteres en base64) y empieza siempre por los mismos 27, que en base64 son los 36
# caracteres fijos de abajo.
if(NOT TAVOKI_PATCH_KEY STREQUAL "")
  if(NOT EXISTS "${TAVOKI_PATCH_KEY}")
    message(FATAL_ERROR "TAVOKI_PATCH_KEY: no file ${TAVOKI_PATCH_KEY}")
  endif()
  file(READ "${TAVOKI_PATCH_KEY}" tavoki_clave_pem)
  string(REGEX REPLACE "[ \t\r\n]" "" tavoki_clave_pem "${tavoki_clave_pem}")
  string(REGEX MATCHALL "-----BEGINPUBLICKEY-----[^-]*-----ENDPUBLICKEY-----" tavoki_bloques
         "${tavoki_clave_pem}")
  string(REGEX MATCHALL "-----BEGIN" tavoki_inicios "${tavoki_clave_pem}")
  list(LENGTH tavoki_bloques tavoki_cuantas)
  list(LENGTH tavoki_inicios tavoki_cuantos_inicios)
  # Ninguna clave, u otro bloque (una clave privada, un certificado) o uno roto, no valen.
  set(tavoki_clave_valida TRUE)
  if(tavoki_cuantas EQUAL 0 OR NOT tavoki_cuantas EQUAL tavoki_cuantos_inicios)
    set(tavoki_clave_valida FALSE)
  endif()
  foreach(tavoki_bloque IN LISTS tavoki_bloques)
    string(LENGTH "${tavoki_bloque}" tavoki_largo)
    if(NOT tavoki_largo EQUAL 170 OR NOT tavoki_bloque MATCHES
       "^-----BEGINPUBLICKEY-----MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE[A-Za-z0-9+/]+==-----ENDPUBLICKEY-----$")
      set(tavoki_clave_valida FALSE)
    endif()
  endforeach()
  if(NOT tavoki_clave_valida)
    message(FATAL_ERROR "TAVOKI_PATCH_KEY: ${TAVOKI_PATCH_KEY} is not one or more P-256 public "
                        "keys in PEM form (make one with: tavoki-patch keygen KEY > public.pem)")
  endif()
  message(STATUS "Publisher key: ${TAVOKI_PATCH_KEY}, ${tavoki_cuantas} key(s); manifests must be signed")
endif()
