# Identidad del ejecutable del lanzador. En Windows: manifiesto (pide administrador y los
# controles comunes v6), icono y registro de versión, compilados desde res/tavoki.rc. En
# Linux: la entrada de escritorio y los iconos, sólo como reglas de instalación.
#
#   include(cmake/recursos.cmake)
#   tavoki_recursos(<destino>)        # <destino>: el ejecutable TavoKI-Launcher
#
# TAVOKI_ICONO_VENTANA es el PNG de 32 x 32 que se da a la ventana como icono.
# Las imágenes de res/ se generan con art/dibujar.py y están en el repositorio.

set(TAVOKI_RECURSOS ${CMAKE_CURRENT_LIST_DIR}/../res)
get_filename_component(TAVOKI_RECURSOS ${TAVOKI_RECURSOS} ABSOLUTE)
set(TAVOKI_ICONO_VENTANA ${TAVOKI_RECURSOS}/ventana-32.png)

if(WIN32)
  # enable_language sólo vale en el ámbito del archivo, no dentro de la función.
  enable_language(RC)
endif()

function(tavoki_recursos destino)
  if(WIN32)
    set(rc ${TAVOKI_RECURSOS}/tavoki.rc)
    # windres no declara lo que incluye por ruta: sin esto, cambiar el icono no recompila.
    set_source_files_properties(
      ${rc} PROPERTIES OBJECT_DEPENDS
                       "${TAVOKI_RECURSOS}/tavoki.manifest;${TAVOKI_RECURSOS}/icons/icon.ico")
    target_sources(${destino} PRIVATE ${rc})
    # Programa gráfico: sin consola.
    set_target_properties(${destino} PROPERTIES WIN32_EXECUTABLE ON)
  else()
    include(GNUInstallDirs)
    install(FILES ${TAVOKI_RECURSOS}/tavoki-launcher.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    foreach(par "32x32=icons/32x32.png" "128x128=icons/128x128.png"
                "256x256=icons/128x128@2x.png")
      string(REGEX REPLACE "=.*$" "" tamano "${par}")
      string(REGEX REPLACE "^[^=]*=" "" ruta "${par}")
      install(FILES ${TAVOKI_RECURSOS}/${ruta}
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${tamano}/apps
              RENAME tavoki-launcher.png)
    endforeach()
  endif()
endfunction()
