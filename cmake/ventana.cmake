# La ventana del lanzador (GTK 3 + WebKitGTK): el shell de escritorio, el contenido de la
# página incrustado y el ejecutable TavoKI-Launcher.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

set(generado ${CMAKE_BINARY_DIR}/generado)

foreach(archivo web/index.html web/styles.css web/main.js web/logo.png)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${archivo})
    message(FATAL_ERROR "Falta ${archivo}: el contenido de la página se incrusta en el lanzador")
  endif()
endforeach()

# El puente de la página va dentro del shell.
incrustar_archivos(puente_js_incrustado ${generado}/puente_js.cpp tavoki::gtk
  "puente_js=${PROJECT_SOURCE_DIR}/src/plataforma/puente.js")

file(GLOB escritorio_fuentes CONFIGURE_DEPENDS src/plataforma/gtk/*.cpp)
add_library(escritorio_gtk STATIC ${escritorio_fuentes} ${generado}/puente_js.cpp)
target_include_directories(escritorio_gtk PUBLIC src)
target_link_libraries(escritorio_gtk PUBLIC plataforma PkgConfig::WEBKIT
  nlohmann_json::nlohmann_json Threads::Threads)
if(TAVOKI_AUTOMATION)
  target_compile_definitions(escritorio_gtk PRIVATE TAVOKI_AUTOMATION)
endif()

# El contenido de la página, el icono de la ventana y el hash de main.js para la política.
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

add_executable(TavoKI-Launcher src/lanzador/main.cpp)
target_link_libraries(TavoKI-Launcher PRIVATE lanzador escritorio_gtk contenido_lanzador)

# Entrada de escritorio e iconos (res/) como reglas de instalación.
include(cmake/recursos.cmake)
tavoki_recursos(TavoKI-Launcher)
include(GNUInstallDirs)
install(TARGETS TavoKI-Launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

