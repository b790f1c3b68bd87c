# La ventana del lanzador en Windows (Win32 + WebView2): el shell, el ejecutable
# TavoKI-Launcher.exe y sus pruebas con wine.
# WebView2Loader.dll no se enlaza: el shell la carga en marcha desde la carpeta del ejecutable.
set(generado ${CMAKE_BINARY_DIR}/generado)

incrustar_archivos(puente_js_windows ${generado}/puente_js_windows.cpp tavoki::win
  "puente_js=${PROJECT_SOURCE_DIR}/src/plataforma/puente.js")

file(GLOB escritorio_windows_fuentes CONFIGURE_DEPENDS src/plataforma/windows/webview2/*.cpp)
add_library(escritorio_windows STATIC ${escritorio_windows_fuentes}
  ${generado}/puente_js_windows.cpp)
target_include_directories(escritorio_windows PUBLIC src)
# Las declaraciones de Windows 10 (DPI_AWARENESS_CONTEXT); sus funciones se buscan en marcha.
target_compile_definitions(escritorio_windows PRIVATE _WIN32_WINNT=0x0A00 WINVER=0x0A00)
target_link_libraries(escritorio_windows PUBLIC plataforma ole32 shlwapi shell32 user32 gdi32 uuid)

include(cmake/recursos.cmake)
include(cmake/contenido.cmake)

add_executable(TavoKI-Launcher src/lanzador/main.cpp)
target_link_libraries(TavoKI-Launcher PRIVATE lanzador escritorio_windows contenido_lanzador)
tavoki_recursos(TavoKI-Launcher)  # programa gráfico: sin consola

# Pruebas con wine: un programa de consola que crea la ventana del shell y la consulta, o
# arranca el lanzador y cierra su caja de mensaje; y una DLL que hace de WebView2Loader.dll sin
# runtime (como el cargador real en una máquina sin él).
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
endif()
