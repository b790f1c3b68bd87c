# El motor, el lanzador sin ventana y tavoki-patch, iguales en Linux y en Windows. Quien lo
# incluye ya tiene `plataforma`, CURL::libcurl, RAPIDJSON_INCLUDE_DIR y cmake/motor.cmake.
add_library(actualizador STATIC ${actualizador_fuentes})
target_include_directories(actualizador PUBLIC src)
target_include_directories(actualizador SYSTEM PRIVATE ${RAPIDJSON_INCLUDE_DIR})
target_link_libraries(actualizador PUBLIC plataforma CURL::libcurl tavoki_zstd)

# Ajustes de fábrica: host, raíces de confianza y clave del publicador quedan fijados en el
# ejecutable.
include(cmake/clave_publicador.cmake)
incrustar_archivos(raices_incrustadas ${CMAKE_BINARY_DIR}/generado/raices.cpp tavoki::incrustado
                   "raices=${TAVOKI_ROOTS}" "clave_publicador=${TAVOKI_PATCH_KEY}")

file(GLOB lanzador_fuentes CONFIGURE_DEPENDS src/lanzador/*.cpp)
list(FILTER lanzador_fuentes EXCLUDE REGEX ".*/main\\.cpp$")
add_library(lanzador STATIC ${lanzador_fuentes} ${CMAKE_BINARY_DIR}/generado/raices.cpp)
target_include_directories(lanzador PUBLIC src)
if(NOT TAVOKI_MIN_SEQUENCE MATCHES "^[0-9]+$" OR TAVOKI_MIN_SEQUENCE MATCHES "^0[0-9]")
  message(FATAL_ERROR "TAVOKI_MIN_SEQUENCE: '${TAVOKI_MIN_SEQUENCE}' is not a whole number")
endif()
if(NOT TAVOKI_CHANNEL MATCHES "^[A-Za-z0-9._-]+$")
  message(FATAL_ERROR "TAVOKI_CHANNEL: '${TAVOKI_CHANNEL}' is not a channel name (letters, digits, '.', '_', '-')")
endif()
# Sólo en el archivo que lo lee: cambiar de host (otro puerto de prueba) recompila ese archivo.
set_source_files_properties(src/lanzador/configuracion.cpp PROPERTIES
  COMPILE_DEFINITIONS "TAVOKI_HOST=\"${TAVOKI_HOST}\";TAVOKI_CHANNEL=\"${TAVOKI_CHANNEL}\";TAVOKI_MIN_SEQUENCE=${TAVOKI_MIN_SEQUENCE}ULL")
set_source_files_properties(src/lanzador/version_lanzador.cpp PROPERTIES
  COMPILE_DEFINITIONS "TAVOKI_VERSION=\"${TAVOKI_VERSION}\"")
target_link_libraries(lanzador PUBLIC actualizador plataforma)

file(GLOB cli_fuentes CONFIGURE_DEPENDS src/cli/*.cpp)
add_executable(tavoki-patch ${cli_fuentes})
target_link_libraries(tavoki-patch PRIVATE lanzador)
