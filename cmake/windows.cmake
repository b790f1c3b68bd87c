# La parte de Windows, compilada con mingw-w64 (cmake/mingw.cmake): la capa de plataforma, el
# motor, tavoki-patch.exe, el arranque del juego, los recursos del ejecutable y, si está, la
# ventana con WebView2 (cmake/ventana-windows.cmake). Las pruebas corren con wine
# (tests/windows/).
add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
# Sin DLL de mingw al lado: el ejecutable corre tal cual en Windows o con wine.
add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# ctest ejecuta los .exe con wine, en un prefijo propio dentro de la construcción (nunca
# ~/.wine: cada construcción tiene su wineserver).
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-ejecutar ${CMAKE_BINARY_DIR}/wine)
if(TAVOKI_TESTS)
  enable_testing()
endif()

# nlohmann json, RapidJSON y CLI11 son sólo cabeceras, pero Debian las deja entre las de
# glibc: a mingw se le exponen únicamente sus carpetas.
set(tavoki_cabeceras_solas ${CMAKE_BINARY_DIR}/cabeceras_solas)
file(MAKE_DIRECTORY ${tavoki_cabeceras_solas})
foreach(par "nlohmann=nlohmann/json.hpp" "rapidjson=rapidjson/reader.h" "CLI=CLI/CLI.hpp")
  string(REGEX REPLACE "=.*$" "" carpeta "${par}")
  string(REGEX REPLACE "^[^=]*=" "" cabecera "${par}")
  string(TOUPPER "TAVOKI_CABECERA_${carpeta}" variable)
  find_path(${variable} ${cabecera} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
            REQUIRED)
  file(CREATE_LINK ${${variable}}/${carpeta} ${tavoki_cabeceras_solas}/${carpeta} SYMBOLIC)
endforeach()
# cmake/motor.cmake busca RapidJSON por sí mismo: aquí ya está hallado.
set(RAPIDJSON_INCLUDE_DIR ${tavoki_cabeceras_solas} CACHE PATH "" FORCE)

file(GLOB plataforma_windows_fuentes CONFIGURE_DEPENDS src/plataforma/*.cpp src/plataforma/windows/*.cpp)
add_library(plataforma STATIC ${plataforma_windows_fuentes})
target_include_directories(plataforma PUBLIC src)
target_include_directories(plataforma SYSTEM PUBLIC ${tavoki_cabeceras_solas})
# bcrypt: el SHA-256 de CNG.
target_link_libraries(plataforma PUBLIC shell32 bcrypt)

add_library(juego STATIC src/lanzador/juego.cpp)
target_include_directories(juego PUBLIC src)
target_link_libraries(juego PUBLIC plataforma)

# Un programa que enlaza la capa y el arranque del juego con los recursos del lanzador y se
# comprueba a sí mismo (prueba windows_comprobacion).
include(cmake/recursos.cmake)
add_executable(tavoki-windows-comprobacion tests/windows/comprobacion.cpp)
target_link_libraries(tavoki-windows-comprobacion PRIVATE juego)
tavoki_recursos(tavoki-windows-comprobacion)
# Con consola, para que la comprobación pueda escribir su resultado.
set_target_properties(tavoki-windows-comprobacion PROPERTIES WIN32_EXECUTABLE OFF)

# libcurl estática con Schannel (scripts/curl-windows). Sin ella sólo se construye lo
# anterior.
if(DEFINED ENV{XDG_CACHE_HOME})
  set(tavoki_cache_usuario "$ENV{XDG_CACHE_HOME}")
else()
  set(tavoki_cache_usuario "$ENV{HOME}/.cache")
endif()
set(TAVOKI_CURL_WINDOWS "${tavoki_cache_usuario}/tavoki/curl-windows" CACHE PATH
    "Static Schannel libcurl for mingw-w64 made by scripts/curl-windows")
if(EXISTS "${TAVOKI_CURL_WINDOWS}/prefijo/lib/cmake/CURL/CURLConfig.cmake")
  find_package(CURL REQUIRED CONFIG PATHS "${TAVOKI_CURL_WINDOWS}/prefijo" NO_DEFAULT_PATH
               NO_CMAKE_FIND_ROOT_PATH)
  message(STATUS "libcurl for Windows: ${TAVOKI_CURL_WINDOWS}")

  include(cmake/motor.cmake)
  add_library(actualizador STATIC ${actualizador_fuentes})
  target_include_directories(actualizador PUBLIC src)
  # CURL::libcurl trae CURL_STATICLIB y ws2_32, crypt32, bcrypt, advapi32, winmm.
  target_link_libraries(actualizador PUBLIC plataforma CURL::libcurl)

  # Ajustes de fábrica, como en Linux: host y raíces de confianza fijados en el ejecutable.
  incrustar_archivos(raices_incrustadas ${CMAKE_BINARY_DIR}/generado/raices.cpp
                     tavoki::incrustado "raices=${TAVOKI_ROOTS}")
  file(GLOB lanzador_fuentes CONFIGURE_DEPENDS src/lanzador/*.cpp)
  list(FILTER lanzador_fuentes EXCLUDE REGEX ".*/main\\.cpp$")
  add_library(lanzador STATIC ${lanzador_fuentes} ${CMAKE_BINARY_DIR}/generado/raices.cpp)
  target_include_directories(lanzador PUBLIC src)
  set_source_files_properties(src/lanzador/configuracion.cpp PROPERTIES
    COMPILE_DEFINITIONS TAVOKI_HOST="${TAVOKI_HOST}")
  target_link_libraries(lanzador PUBLIC actualizador plataforma)

  file(GLOB cli_fuentes CONFIGURE_DEPENDS src/cli/*.cpp)
  add_executable(tavoki-patch ${cli_fuentes})
  target_link_libraries(tavoki-patch PRIVATE lanzador)
else()
  message(WARNING "No libcurl for Windows in ${TAVOKI_CURL_WINDOWS} (scripts/curl-windows "
                  "makes it): the engine and tavoki-patch.exe are not built")
endif()

# El shell con WebView2 y, con el motor, TavoKI-Launcher.exe (necesita el destino lanzador).
include(cmake/ventana-windows.cmake)

if(TAVOKI_TESTS)
  add_subdirectory(tests/windows)
endif()
