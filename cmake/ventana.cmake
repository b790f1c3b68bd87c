# La ventana del lanzador (GTK 3 + WebKitGTK): el shell de escritorio, el contenido de la
# página incrustado y el ejecutable TavoKI-Launcher.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

set(generado ${CMAKE_BINARY_DIR}/generado)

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

include(cmake/contenido.cmake)

add_executable(TavoKI-Launcher src/lanzador/main.cpp)
target_link_libraries(TavoKI-Launcher PRIVATE lanzador escritorio_gtk contenido_lanzador)
# Con automatización, el mismo lanzador con otra marca (otros bytes, el mismo programa): el
# lanzador nuevo que sirve la prueba de extremo a extremo de la autoactualización. Sólo
# recompila main.cpp.
if(TAVOKI_AUTOMATION)
  add_executable(TavoKI-Launcher-otra-marca src/lanzador/main.cpp)
  target_compile_definitions(TavoKI-Launcher-otra-marca PRIVATE TAVOKI_MARCA="otra")
  target_link_libraries(TavoKI-Launcher-otra-marca PRIVATE lanzador escritorio_gtk
    contenido_lanzador)
endif()

# Entrada de escritorio e iconos (res/) como reglas de instalación.
include(cmake/recursos.cmake)
tavoki_recursos(TavoKI-Launcher)
include(GNUInstallDirs)
install(TARGETS TavoKI-Launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

