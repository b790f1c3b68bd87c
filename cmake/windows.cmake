# La parte de Windows, compilada con mingw-w64 (cmake/mingw.cmake): la capa de plataforma,
# el arranque del juego y los recursos del ejecutable (manifiesto, icono, versión). Debian no
# trae libcurl ni OpenSSL para mingw, así que el motor de actualización y el shell con
# WebView2 no se construyen aquí.
add_compile_options(-Wall -Wextra -Wpedantic)
# Sin DLL de mingw al lado: el ejecutable corre tal cual en Windows o con wine.
add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

file(GLOB plataforma_windows_fuentes CONFIGURE_DEPENDS src/plataforma/*.cpp src/plataforma/windows/*.cpp)
add_library(plataforma STATIC ${plataforma_windows_fuentes})
target_include_directories(plataforma PUBLIC src)
# bcrypt: el SHA-256 de CNG.
target_link_libraries(plataforma PUBLIC shell32 bcrypt)
# nlohmann json es sólo cabeceras, pero Debian las deja entre las de glibc: se expone a mingw
# únicamente su carpeta.
find_path(NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/cabeceras_solas)
file(CREATE_LINK ${NLOHMANN_JSON_DIR}/nlohmann ${CMAKE_BINARY_DIR}/cabeceras_solas/nlohmann SYMBOLIC)
target_include_directories(plataforma SYSTEM PUBLIC ${CMAKE_BINARY_DIR}/cabeceras_solas)

add_library(juego STATIC src/lanzador/juego.cpp)
target_include_directories(juego PUBLIC src)
target_link_libraries(juego PUBLIC plataforma)

# Un programa que enlaza todo lo anterior con los recursos del lanzador y se comprueba a sí
# mismo; scripts/windows-build lo ejecuta si hay wine.
include(cmake/recursos.cmake)
add_executable(tavoki-windows-comprobacion tests/windows/comprobacion.cpp)
target_link_libraries(tavoki-windows-comprobacion PRIVATE juego)
tavoki_recursos(tavoki-windows-comprobacion)
# Con consola, para que la comprobación pueda escribir su resultado.
set_target_properties(tavoki-windows-comprobacion PROPERTIES WIN32_EXECUTABLE OFF)
include(cmake/ventana-windows.cmake)
