# La ventana del lanzador en Windows (Win32 + WebView2): el shell, el ejecutable
# TavoKI-Launcher.exe (cuando existe el destino `lanzador`) y sus pruebas con wine.
# WebView2Loader.dll no se enlaza: el shell la carga en marcha desde la carpeta del ejecutable.
set(generado ${CMAKE_BINARY_DIR}/generado)

incrustar_archivos(puente_js_windows ${generado}/puente_js_windows.cpp tavoki::win
  "puente_js=${PROJECT_SOURCE_DIR}/src/plataforma/puente.js")

file(GLOB escritorio_windows_fuentes CONFIGURE_DEPENDS src/plataforma/windows/webview2/*.cpp)
add_library(escritorio_windows STATIC ${escritorio_windows_fuentes}
  ${generado}/puente_js_windows.cpp)
target_include_directories(escritorio_windows PUBLIC src)
# GetDpiForSystem, AdjustWindowRectExForDpi y SetProcessDpiAwarenessContext: Windows 10.
target_compile_definitions(escritorio_windows PRIVATE _WIN32_WINNT=0x0A00 WINVER=0x0A00)
target_link_libraries(escritorio_windows PUBLIC plataforma ole32 shlwapi shell32 user32 gdi32 uuid)

include(cmake/recursos.cmake)

incrustar_archivos(contenido_web_windows ${generado}/contenido_web.cpp tavoki::web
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

if(TARGET lanzador)
  add_executable(TavoKI-Launcher src/lanzador/main.cpp)
  target_link_libraries(TavoKI-Launcher PRIVATE lanzador escritorio_windows contenido_lanzador)
  tavoki_recursos(TavoKI-Launcher)  # programa gráfico: sin consola
endif()

# Pruebas con wine: un programa de consola que crea la ventana del shell y la consulta, o
# arranca un lanzador y cierra su caja de mensaje; una DLL que hace de WebView2Loader.dll sin
# runtime (como el cargador real en una máquina sin él); y, mientras no exista `lanzador`, un
# ejecutable que arranca como main.cpp con sólo el shell.
if(TAVOKI_TESTS)
  add_executable(tavoki-ventana-prueba tests/windows/ventana_prueba.cpp)
  target_link_libraries(tavoki-ventana-prueba PRIVATE escritorio_windows)
  target_compile_definitions(tavoki-ventana-prueba PRIVATE _WIN32_WINNT=0x0A00)
  target_link_options(tavoki-ventana-prueba PRIVATE -municode)  # wmain
  tavoki_recursos(tavoki-ventana-prueba)
  set_target_properties(tavoki-ventana-prueba PROPERTIES WIN32_EXECUTABLE OFF)

  add_library(cargador-sin-runtime SHARED tests/windows/cargador_sin_runtime.cpp)
  set_target_properties(cargador-sin-runtime PROPERTIES OUTPUT_NAME WebView2Loader PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/cargador-sin-runtime)

  if(NOT TARGET TavoKI-Launcher)
    add_executable(tavoki-arranque-prueba tests/windows/arranque_prueba.cpp)
    target_link_libraries(tavoki-arranque-prueba PRIVATE escritorio_windows contenido_lanzador)
    tavoki_recursos(tavoki-arranque-prueba)
  endif()
endif()
