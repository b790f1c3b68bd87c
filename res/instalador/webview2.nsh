; El runtime de WebView2: la ventana del lanzador lo necesita. Si falta, una página lo dice y
; ofrece su página de descarga, como la caja del propio lanzador; la instalación sigue igual.
!define PAGINA_RUNTIME "https://developer.microsoft.com/microsoft-edge/webview2/"
!define CLIENTE_RUNTIME "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Var enlace_runtime

; En $R0 "1" si está instalado: su versión ("pv") está en una de las tres claves donde el
; instalador de Microsoft la deja (para la máquina en la vista de 32 bits, o para el usuario).
Function runtime_instalado
  StrCpy $R0 ""
  ReadRegStr $R1 HKLM "SOFTWARE\WOW6432Node\${CLIENTE_RUNTIME}" "pv"
  ${If} $R1 == ""
  ${OrIf} $R1 == "0.0.0.0"
    ReadRegStr $R1 HKLM "SOFTWARE\${CLIENTE_RUNTIME}" "pv"
  ${EndIf}
  ${If} $R1 == ""
  ${OrIf} $R1 == "0.0.0.0"
    ReadRegStr $R1 HKCU "Software\${CLIENTE_RUNTIME}" "pv"
  ${EndIf}
  ${If} $R1 != ""
  ${AndIf} $R1 != "0.0.0.0"
    StrCpy $R0 "1"
  ${EndIf}
FunctionEnd

Function pagina_webview2
  Call runtime_instalado
  ${If} $R0 == "1"
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Microsoft Edge WebView2 Runtime" "Tavo KI needs it to show its window."
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 40u "The Microsoft Edge WebView2 Runtime is not installed on this computer. Tavo KI shows its window with it (Windows 11 and most Windows 10 computers already have it).$\n$\nYou can install Tavo KI now and the runtime afterwards, from Microsoft's download page:"
  Pop $0
  ${NSD_CreateLink} 0 42u 100% 12u "${PAGINA_RUNTIME}"
  Pop $enlace_runtime
  ${NSD_OnClick} $enlace_runtime abrir_pagina_runtime
  ${NSD_CreateLabel} 0 62u 100% 24u "Until it is installed, Tavo KI says so when it starts and offers the same page."
  Pop $0
  nsDialogs::Show
FunctionEnd

Function abrir_pagina_runtime
  Pop $0
  ExecShell "open" "${PAGINA_RUNTIME}"
FunctionEnd
