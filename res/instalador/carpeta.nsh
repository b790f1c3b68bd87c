; La carpeta de instalación: que quepa y que se pueda escribir, antes de escribir nada.

; En $R0 el motivo para no instalar en $INSTDIR, o "". Deja la carpeta como estaba: lo que crea
; para probar lo quita.
Function comprobar_carpeta
  StrCpy $R0 ""
  StrLen $R1 "$INSTDIR"
  ${If} $R1 > ${LARGO_MAXIMO_CARPETA}
    StrCpy $R0 "The folder's path is too long ($R1 characters; at most ${LARGO_MAXIMO_CARPETA}):$\n$INSTDIR$\n$\nChoose a shorter one. Nothing was installed."
    Return
  ${EndIf}
  ; La carpeta más alta que falta: hasta ella se quita lo creado para la prueba.
  StrCpy $R2 "$INSTDIR"
  StrCpy $R3 ""
  ${DoWhile} $R2 != ""
    ${If} ${FileExists} "$R2\*.*"
      ${Break}
    ${EndIf}
    StrCpy $R3 "$R2"
    ${GetParent} "$R2" $R2
  ${Loop}
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${IfNot} ${Errors}
    FileOpen $R1 "$INSTDIR\.tavo-prueba-escritura" w
  ${EndIf}
  ${If} ${Errors}
    StrCpy $R0 "Tavo KI cannot be installed in this folder because it cannot be written to:$\n$INSTDIR$\n$\nChoose another folder, or ask the computer's administrator for access. Nothing was installed."
  ${Else}
    FileClose $R1
    Delete "$INSTDIR\.tavo-prueba-escritura"
  ${EndIf}
  ${If} $R3 != ""
    StrCpy $R2 "$INSTDIR"
    ${Do}
      RMDir "$R2"
      ${If} $R2 == $R3
        ${Break}
      ${EndIf}
      ${GetParent} "$R2" $R2
    ${LoopUntil} $R2 == ""
  ${EndIf}
FunctionEnd

; Sustituye `nombre` por `nombre.tavo-nuevo`, ya escrito en $INSTDIR.
!macro PONER_EN_SU_SITIO nombre
  Delete "$INSTDIR\${nombre}"
  ClearErrors
  Rename "$INSTDIR\${nombre}.tavo-nuevo" "$INSTDIR\${nombre}"
  ${If} ${Errors}
    Delete "$INSTDIR\${nombre}.tavo-nuevo"
    MessageBox MB_OK|MB_ICONSTOP "${nombre} could not be replaced in $INSTDIR. Close Tavo KI and the game, then run the setup again." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
!macroend
