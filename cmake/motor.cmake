# Las fuentes del motor y de la plataforma sin ventana, con lo que su compilación pide por
# fuente: las toman la construcción principal y la de fuzz/, que así compilan lo mismo.
get_filename_component(tavoki_fuentes ${CMAKE_CURRENT_LIST_DIR}/../src ABSOLUTE)
file(GLOB plataforma_fuentes CONFIGURE_DEPENDS ${tavoki_fuentes}/plataforma/*.cpp
     ${tavoki_fuentes}/plataforma/posix/*.cpp)
# El troceado, aparte también: fuzz/ lo enlaza solo, con el SHA-256 de la plataforma.
file(GLOB troceado_fuentes CONFIGURE_DEPENDS ${tavoki_fuentes}/actualizador/troceado/*.cpp)
file(GLOB actualizador_fuentes CONFIGURE_DEPENDS ${tavoki_fuentes}/actualizador/*.cpp)
list(APPEND actualizador_fuentes ${troceado_fuentes})

# zstd comprime los trozos (src/actualizador/troceado/). Estática, como libcurl: una biblioteca
# compartida menos que cargar en cada arranque. La de Windows la define antes cmake/windows.cmake.
if(NOT TARGET tavoki_zstd)
  find_path(TAVOKI_ZSTD_INCLUDE zstd.h REQUIRED)
  find_library(TAVOKI_ZSTD_LIB NAMES libzstd.a REQUIRED)
  add_library(tavoki_zstd STATIC IMPORTED GLOBAL)
  set_target_properties(tavoki_zstd PROPERTIES IMPORTED_LOCATION ${TAVOKI_ZSTD_LIB}
                                               INTERFACE_INCLUDE_DIRECTORIES ${TAVOKI_ZSTD_INCLUDE})
endif()

# RapidJSON sólo trae cabeceras: su lector SAX lee el manifiesto y la caché.
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/reader.h REQUIRED)
# La pila interna de RapidJSON 1.1 compara `nulo + n` antes de su primera reserva: inocuo,
# pero UBSan lo señala. Sólo se apaga esa comprobación, sólo donde se usa su lector.
set_source_files_properties(${tavoki_fuentes}/actualizador/lector_manifiesto.cpp
                            ${tavoki_fuentes}/actualizador/cache.cpp
                            PROPERTIES COMPILE_OPTIONS -fno-sanitize=pointer-overflow)

# spdlog (el registro de diagnóstico) sólo con cabeceras, y su fmt también: ni una biblioteca
# compartida más que cargar en cada arranque, y lo mismo con mingw. En Windows los nombres de
# archivo van en UTF-16, como %LOCALAPPDATA%. Sin spdlog, el registro no hace nada.
set_source_files_properties(${tavoki_fuentes}/plataforma/registro_diagnostico.cpp PROPERTIES
  COMPILE_DEFINITIONS "FMT_HEADER_ONLY;$<$<BOOL:${WIN32}>:SPDLOG_WCHAR_FILENAMES>")
