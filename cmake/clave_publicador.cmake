# TAVOKI_PATCH_KEY: la clave pública del publicador, o nada. Sólo vale una P-256 en PEM
# "PUBLIC KEY" con el punto sin comprimir (lo que imprime `tavoki-patch keygen` y `openssl
# pkey -pubout`): se comprueba aquí, para que una clave mal puesta pare la compilación y no
# cada comprobación de cada jugador. Su DER son 91 bytes (124 caracteres en base64) y empieza
# siempre por los mismos 27, que en base64 son los 36 caracteres fijos de abajo.
if(NOT TAVOKI_PATCH_KEY STREQUAL "")
  if(NOT EXISTS "${TAVOKI_PATCH_KEY}")
    message(FATAL_ERROR "TAVOKI_PATCH_KEY: no file ${TAVOKI_PATCH_KEY}")
  endif()
  file(READ "${TAVOKI_PATCH_KEY}" tavoki_clave_pem)
  string(REGEX REPLACE "[ \t\r\n]" "" tavoki_clave_pem "${tavoki_clave_pem}")
  string(LENGTH "${tavoki_clave_pem}" tavoki_largo_clave)
  if(NOT tavoki_largo_clave EQUAL 170 OR NOT tavoki_clave_pem MATCHES
     "-----BEGINPUBLICKEY-----MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE[A-Za-z0-9+/]+==-----ENDPUBLICKEY-----")
    message(FATAL_ERROR "TAVOKI_PATCH_KEY: ${TAVOKI_PATCH_KEY} is not a P-256 public key in PEM "
                        "form (make one with: tavoki-patch keygen KEY > public.pem)")
  endif()
  message(STATUS "Publisher key: ${TAVOKI_PATCH_KEY} (manifests must be signed)")
endif()
