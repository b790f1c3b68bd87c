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
# spdlog y fmt, sólo cabeceras, si están: sin ellos el registro de diagnóstico no hace nada.
foreach(carpeta spdlog fmt)
  find_path(TAVOKI_CABECERA_${carpeta} NAMES ${carpeta}/core.h ${carpeta}/spdlog.h PATHS /usr/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(TAVOKI_CABECERA_${carpeta})
    file(CREATE_LINK ${TAVOKI_CABECERA_${carpeta}}/${carpeta} ${tavoki_cabeceras_solas}/${carpeta} SYMBOLIC)
  endif()
endforeach()
# cmake/motor.cmake busca RapidJSON por sí mismo: aquí ya está hallado.
set(RAPIDJSON_INCLUDE_DIR ${tavoki_cabeceras_solas} CACHE PATH "" FORCE)

file(GLOB plataforma_windows_fuentes CONFIGURE_DEPENDS src/plataforma/*.cpp src/plataforma/windows/*.cpp)
add_library(plataforma STATIC ${plataforma_windows_fuentes})
target_include_directories(plataforma PUBLIC src)
target_include_directories(plataforma SYSTEM PUBLIC ${tavoki_cabeceras_solas})
# bcrypt: SHA-256 y ECDSA de CNG; advapi32: el token y la DACL de un archivo privado.
# dbghelp: el minivolcado de una caída.
target_link_libraries(plataforma PUBLIC shell32 bcrypt advapi32 dbghelp)

# libcurl estática con Schannel (scripts/curl-windows).
if(DEFINED ENV{XDG_CACHE_HOME})
  set(tavoki_cache_usuario "$ENV{XDG_CACHE_HOME}")
else()
  set(tavoki_cache_usuario "$ENV{HOME}/.cache")
endif()
set(TAVOKI_CURL_WINDOWS "${tavoki_cache_usuario}/tavoki/curl-windows" CACHE PATH
    "Static Schannel libcurl for mingw-w64 made by scripts/curl-windows")
if(NOT EXISTS "${TAVOKI_CURL_WINDOWS}/prefijo/lib/cmake/CURL/CURLConfig.cmake")
  message(FATAL_ERROR "No libcurl for Windows in ${TAVOKI_CURL_WINDOWS}: scripts/curl-windows "
                      "makes it (scripts/windows-build calls it)")
endif()
# CURL::libcurl trae CURL_STATICLIB y ws2_32, crypt32, bcrypt, advapi32, winmm.
find_package(CURL REQUIRED CONFIG PATHS "${TAVOKI_CURL_WINDOWS}/prefijo" NO_DEFAULT_PATH
             NO_CMAKE_FIND_ROOT_PATH)

# libzstd estática para mingw (scripts/zstd-windows): Debian no la trae.
set(TAVOKI_ZSTD_WINDOWS "${tavoki_cache_usuario}/tavoki/zstd-windows" CACHE PATH
    "Static libzstd for mingw-w64 made by scripts/zstd-windows")
if(NOT EXISTS "${TAVOKI_ZSTD_WINDOWS}/prefijo/lib/libzstd.a")
  message(FATAL_ERROR "No libzstd for Windows in ${TAVOKI_ZSTD_WINDOWS}: scripts/zstd-windows "
                      "makes it (scripts/windows-build calls it)")
endif()
add_library(tavoki_zstd STATIC IMPORTED GLOBAL)
set_target_properties(tavoki_zstd PROPERTIES
  IMPORTED_LOCATION "${TAVOKI_ZSTD_WINDOWS}/prefijo/lib/libzstd.a"
  INTERFACE_INCLUDE_DIRECTORIES "${TAVOKI_ZSTD_WINDOWS}/prefijo/include")

include(cmake/motor.cmake)
include(cmake/programas.cmake)

# Un programa que enlaza la capa y el lanzador con los recursos del lanzador y se
# comprueba a sí mismo (prueba windows_comprobacion).
include(cmake/recursos.cmake)
add_executable(tavoki-windows-comprobacion tests/windows/comprobacion.cpp)
target_link_libraries(tavoki-windows-comprobacion PRIVATE lanzador)
tavoki_recursos(tavoki-windows-comprobacion)
# Con consola, para que la comprobación pueda escribir su resultado.
set_target_properties(tavoki-windows-comprobacion PROPERTIES WIN32_EXECUTABLE OFF)

# El shell con WebView2 y TavoKI-Launcher.exe.
include(cmake/ventana-windows.cmake)

if(TAVOKI_TESTS)
  add_subdirectory(tests/windows)
endif()
