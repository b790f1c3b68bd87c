# Genera, en tiempo de compilación, un .cpp con el contenido de unos archivos como arreglos
# de bytes: incrustar_archivos(destino salida.cpp espacio "nombre=ruta" ...).
# Cada nombre da `extern const std::string_view nombre;` en el espacio dado.
function(incrustar_archivos destino salida espacio)
  set(pares ${ARGN})
  set(dependencias)
  foreach(par IN LISTS pares)
    string(REGEX REPLACE "^[^=]*=" "" ruta "${par}")
    if(NOT ruta STREQUAL "")
      list(APPEND dependencias "${ruta}")
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${salida}
    COMMAND ${CMAKE_COMMAND} -DSALIDA=${salida} -DESPACIO=${espacio} "-DPARES=${pares}"
            -P ${PROJECT_SOURCE_DIR}/cmake/generar_incrustado.cmake
    DEPENDS ${dependencias} ${PROJECT_SOURCE_DIR}/cmake/generar_incrustado.cmake
    COMMENT "Embedding ${destino}"
    VERBATIM)
  add_custom_target(${destino} DEPENDS ${salida})
endfunction()
