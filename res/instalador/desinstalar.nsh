; La desinstalación: el lanzador, sus accesos y su entrada, su estado, y los archivos que lista
; el último manifiesto comprobado (.tavo-files.txt, que escribe la comprobación); luego las
; carpetas vacías. Lo que el jugador puso (una captura, una configuración que el manifiesto no
; lista) se queda, con su carpeta, y se dice.

!define LISTA ".tavo-files.txt"

; Si la línea $R1 (ruta relativa) se puede unir a $INSTDIR sin salir de ella: sin raíz, sin
; unidad ni flujo (":"), sin segmento "..". La lista la escribe el lanzador, pero el
; desinstalador corre como administrador: no se fía de ella. En $R9 "1" si vale.
Function un.linea_segura
  StrCpy $R9 ""
  StrCpy $R6 $R1 1
  ${If} $R6 == "\"
  ${OrIf} $R6 == "/"
  ${OrIf} $R1 == ""
    Return
  ${EndIf}
  StrLen $R7 $R1
  StrCpy $R8 0  ; dónde empieza el segmento actual
  StrCpy $R5 0
  ${Do}
    StrCpy $R6 $R1 1 $R5
    ${If} $R6 == ":"
      Return
    ${EndIf}
    ${If} $R6 == "\"
    ${OrIf} $R6 == "/"
    ${OrIf} $R5 == $R7
      IntOp $R4 $R5 - $R8
      StrCpy $R6 $R1 $R4 $R8
      ${If} $R6 == ".."
        Return
      ${EndIf}
      IntOp $R8 $R5 + 1
    ${EndIf}
    IntOp $R5 $R5 + 1
  ${LoopUntil} $R5 > $R7
  StrCpy $R9 "1"
FunctionEnd

; $R1 unida a $INSTDIR en $R2; pasado el límite de MAX_PATH, en su forma larga ("\\?\").
Function un.ruta_completa
  StrCpy $R2 "$INSTDIR\$R1"
  StrLen $R6 $R2
  ${If} $R6 >= 248
    StrCpy $R6 $R2 2
    ${If} $R6 == "\\"
      StrCpy $R2 $R2 "" 2
      StrCpy $R2 "\\?\UNC\$R2"
    ${Else}
      StrCpy $R2 "\\?\$R2"
    ${EndIf}
  ${EndIf}
FunctionEnd

; Borra los archivos y, después, las carpetas (que sólo se van vacías) de la lista.
Function un.quitar_listados
  ClearErrors
  FileOpen $R0 "$INSTDIR\${LISTA}" r
  ${If} ${Errors}
    DetailPrint "No list of game files (the launcher never checked this folder): only Tavo KI's own files are removed."
    Return
  ${EndIf}
  ; UTF-16LE con BOM; otra cosa no se lee.
  FileReadByte $R0 $R1
  FileReadByte $R0 $R2
  ${If} $R1 != 255
  ${OrIf} $R2 != 254
    FileClose $R0
    DetailPrint "The list of game files is not readable: only Tavo KI's own files are removed."
    Return
  ${EndIf}
  StrCpy $R3 0  ; 1 mientras se salta el resto de una línea demasiado larga
  ${Do}
    ClearErrors
    FileReadUTF16LE $R0 $R1
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    StrCpy $R2 $R1 1 -1
    ${If} $R2 != "$\n"
      ; No cabía entera: ni ella ni su resto se toman por una ruta.
      StrCpy $R3 1
      ${Continue}
    ${EndIf}
    ${If} $R3 == 1
      StrCpy $R3 0
      ${Continue}
    ${EndIf}
    StrCpy $R1 $R1 -1
    StrCpy $R2 $R1 1 -1
    ${If} $R2 == "$\r"
      StrCpy $R1 $R1 -1
    ${EndIf}
    Call un.linea_segura
    ${If} $R9 != "1"
      ${Continue}
    ${EndIf}
    Call un.ruta_completa
    StrCpy $R6 $R1 1 -1
    ${If} $R6 == "\"
      RMDir "$R2"
    ${Else}
      Delete "$R2"
    ${EndIf}
  ${Loop}
  FileClose $R0
FunctionEnd

; Lo que queda en $INSTDIR: se anota en los detalles y se dice en una caja.
Function un.informar_conservados
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    Return
  ${EndIf}
  StrCpy $R5 0   ; cuántos
  StrCpy $R6 ""  ; los diez primeros, para la caja
  Push "|"
  Push ""
  ${Do}
    Pop $R1
    ${If} $R1 == "|"
      ${Break}
    ${EndIf}
    FindFirst $R2 $R3 "$INSTDIR\$R1*.*"
    ${DoWhile} $R3 != ""
      ${If} $R3 != "."
      ${AndIf} $R3 != ".."
        ${If} ${FileExists} "$INSTDIR\$R1$R3\*.*"
          Push "$R1$R3\"
        ${Else}
          IntOp $R5 $R5 + 1
          DetailPrint "Kept: $R1$R3"
          ${If} $R5 <= 10
            StrCpy $R6 "$R6$\n  $R1$R3"
          ${EndIf}
        ${EndIf}
      ${EndIf}
      FindNext $R2 $R3
    ${Loop}
    FindClose $R2
  ${Loop}
  ${If} $R5 > 0
    ${If} $R5 > 10
      IntOp $R7 $R5 - 10
      StrCpy $R6 "$R6$\n  and $R7 more (listed in the details)"
    ${EndIf}
    MessageBox MB_OK|MB_ICONINFORMATION "Tavo KI was removed.$\n$\nThese files are not part of the game, so they were kept in $INSTDIR:$\n$R6" /SD IDOK
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.esperar_cierre
  Call un.quitar_listados
  ; El estado del lanzador: índice local, versión aceptada, la lista, y sus temporales.
  Delete "$INSTDIR\.tavo-cache.json"
  Delete "$INSTDIR\.tavo-cache.json.tmp"
  Delete "$INSTDIR\.tavo-version.json"
  Delete "$INSTDIR\.tavo-version.json.tmp"
  Delete "$INSTDIR\${LISTA}"
  Delete "$INSTDIR\${LISTA}.tmp"
  Delete "$INSTDIR\${LANZADOR_EXE}"
  Delete "$INSTDIR\${CARGADOR_DLL}"
  Delete "$INSTDIR\${LANZADOR_EXE}.tavo-nuevo"
  Delete "$INSTDIR\${CARGADOR_DLL}.tavo-nuevo"
  ; Lo que dejaron apartado las sustituciones del propio lanzador (nombre oculto, 16 cifras).
  Delete "$INSTDIR\.${LANZADOR_EXE}.????????????????.tavo-old"
  Delete "$INSTDIR\.${CARGADOR_DLL}.????????????????.tavo-old"
  Delete "$SMPROGRAMS\${ACCESO}"
  Delete "$DESKTOP\${ACCESO}"
  ; Los datos de WebView2 y el registro (con sus volcados) son del usuario que abre el
  ; lanzador (el que desinstala).
  SetShellVarContext current
  RMDir /r "$LOCALAPPDATA\TavoKI\WebView2"
  RMDir /r "$LOCALAPPDATA\TavoKI\logs"
  RMDir "$LOCALAPPDATA\TavoKI"
  SetShellVarContext all
  DeleteRegKey HKLM "${CLAVE_DESINSTALAR}"
  Delete "$INSTDIR\${DESINSTALADOR}"
  RMDir "$INSTDIR"
  Call un.informar_conservados
SectionEnd
