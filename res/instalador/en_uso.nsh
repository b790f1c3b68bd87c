; Si el lanzador o el juego están abiertos: se pide cerrarlos antes de tocar nada. Un ejecutable
; en marcha (y la DLL que el lanzador ha cargado) no se deja abrir para escribir; abrirlo así no
; cambia nada del archivo.

; En $R0 el primero que está en uso, o "".
!macro FUNCION_EN_USO prefijo
Function ${prefijo}en_uso
  StrCpy $R0 ""
  Push "$INSTDIR\TavoKI.exe"
  Push "$INSTDIR\${CARGADOR_DLL}"
  Push "$INSTDIR\${LANZADOR_EXE}"
  StrCpy $R2 3
  ${Do}
    Pop $R1
    IntOp $R2 $R2 - 1
    ${If} $R0 == ""
    ${AndIf} ${FileExists} "$R1"
      ClearErrors
      FileOpen $R3 "$R1" a
      ${If} ${Errors}
        StrCpy $R0 "$R1"
      ${Else}
        FileClose $R3
      ${EndIf}
    ${EndIf}
  ${LoopUntil} $R2 == 0
FunctionEnd

; Pregunta hasta que se cierran; con Cancel (o en silencio) termina sin haber tocado nada.
Function ${prefijo}esperar_cierre
  reintentar:
  Call ${prefijo}en_uso
  StrCmp $R0 "" 0 +2
  Return
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Tavo KI or the game is running ($R0 is in use).$\n$\nClose them, then choose Retry. Nothing has been changed." /SD IDCANCEL IDRETRY reintentar
  DetailPrint "Stopped: $R0 is in use (Tavo KI or the game is running). Nothing was changed."
  SetErrorLevel 3
  Abort
FunctionEnd
!macroend

!insertmacro FUNCION_EN_USO ""
!insertmacro FUNCION_EN_USO "un."
