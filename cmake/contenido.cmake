# El contenido de la página, el icono de la ventana y el hash de main.js para la política:
# `contenido_lanzador`, el mismo para el shell de cada sistema.
set(generado ${CMAKE_BINARY_DIR}/generado)
foreach(archivo web/index.html web/styles.css web/main.js web/logo.png)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${archivo})
    message(FATAL_ERROR "Falta ${archivo}: el contenido de la página se incrusta en el lanzador")
  endif()
endforeach()
incrustar_archivos(contenido_web ${generado}/contenido_web.cpp tavoki::web
  "index_html=${PROJECT_SOURCE_DIR}/web/index.html"
  "styles_css=${PROJECT_SOURCE_DIR}/web/styles.css"
  "main_js=${PROJECT_SOURCE_DIR}/web/main.js"
  "logo_png=${PROJECT_SOURCE_DIR}/web/logo.png"
  "icono_ventana=${PROJECT_SOURCE_DIR}/res/ventana-32.png")
add_custom_command(
  OUTPUT ${generado}/hash_main_js.cpp
  COMMAND ${CMAKE_COMMAND} -DARCHIVO=${PROJECT_SOURCE_DIR}/web/main.js
          -DSALIDA=${generado}/hash_main_js.cpp -DESPACIO=tavoki::web -DNOMBRE=hash_main_js
          -P ${PROJECT_SOURCE_DIR}/cmake/generar_hash_script.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/web/main.js ${PROJECT_SOURCE_DIR}/cmake/generar_hash_script.cmake
  COMMENT "Hashing web/main.js for the content security policy"
  VERBATIM)
add_library(contenido_lanzador STATIC ${generado}/contenido_web.cpp ${generado}/hash_main_js.cpp)
