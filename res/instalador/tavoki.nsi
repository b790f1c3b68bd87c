; El instalador de Tavo KI (NSIS 3): lleva el lanzador y WebView2Loader.dll de una construcción.
; Lo compila scripts/instalador-windows:
;   makensis -DLANZADOR=exe -DCARGADOR=dll -DSALIDA=Setup.exe [-DFIRMAR=orden] tavoki.nsi
; El lanzador se instala solo; al abrirlo por primera vez encuentra la carpeta vacía y ofrece
; el juego entero como actualización.
Unicode true
; De 64 bits: el wine de Debian no corre programas de 32 bits, y el lanzador ya es de 64.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include nsDialogs.nsh
!include FileFunc.nsh

; La versión, del registro de versión del propio lanzador que se instala.
!getdllversion /productversion "${LANZADOR}" VERSION_
!define VERSION "${VERSION_1}.${VERSION_2}.${VERSION_3}"
!define NOMBRE "Tavo KI"
!define EDITOR "tavoki"
!define CLAVE_DESINSTALAR "Software\Microsoft\Windows\CurrentVersion\Uninstall\TavoKI"
!define DESINSTALADOR "uninstall.exe"
!define LANZADOR_EXE "TavoKI-Launcher.exe"
!define CARGADOR_DLL "WebView2Loader.dll"
!define ACCESO "Tavo KI.lnk"
; Con el nombre más largo que se instala dentro, la ruta cabe en MAX_PATH con margen, para el
; propio instalador y para el Explorador y otros programas que no usan rutas largas.
!define LARGO_MAXIMO_CARPETA 200

Name "${NOMBRE}"
OutFile "${SALIDA}"
InstallDir "$PROGRAMFILES64\TavoKI"
InstallDirRegKey HKLM "${CLAVE_DESINSTALAR}" "InstallLocation"
BrandingText "${NOMBRE} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_1}.${VERSION_2}.${VERSION_3}.${VERSION_4}"
VIFileVersion "${VERSION_1}.${VERSION_2}.${VERSION_3}.${VERSION_4}"
VIAddVersionKey /LANG=1033 "ProductName" "TavoKI"
VIAddVersionKey /LANG=1033 "CompanyName" "${EDITOR}"
VIAddVersionKey /LANG=1033 "FileDescription" "Tavo KI Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${EDITOR}"

; El desinstalador se escribe en la instalación: se firma aquí, antes de meterlo dentro.
!ifdef FIRMAR
!uninstfinalize `${FIRMAR} "%1"` = 0
!endif

!define MUI_ICON "${ICONO}"
!define MUI_UNICON "${ICONO}"
!define MUI_ABORTWARNING

!define MUI_PAGE_CUSTOMFUNCTION_LEAVE carpeta_elegida
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
Page custom pagina_webview2
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${LANZADOR_EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Start Tavo KI"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

!include "en_uso.nsh"
!include "carpeta.nsh"
!include "webview2.nsh"
!include "desinstalar.nsh"

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function carpeta_elegida
  Call comprobar_carpeta
  ${If} $R0 != ""
    MessageBox MB_OK|MB_ICONSTOP "$R0"
    Abort
  ${EndIf}
FunctionEnd

Section "Tavo KI" sec_lanzador
  SectionIn RO
  ; Sin página de carpeta (/S): la comprobación va aquí, antes de escribir nada.
  Call comprobar_carpeta
  ${If} $R0 != ""
    MessageBox MB_OK|MB_ICONSTOP "$R0" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  Call esperar_cierre

  SetOutPath "$INSTDIR"
  ; A nombres temporales primero: si falta sitio a mitad, lanzador y cargador no quedan de dos
  ; versiones distintas.
  File "/oname=${LANZADOR_EXE}.tavo-nuevo" "${LANZADOR}"
  File "/oname=${CARGADOR_DLL}.tavo-nuevo" "${CARGADOR}"
  !insertmacro PONER_EN_SU_SITIO "${LANZADOR_EXE}"
  !insertmacro PONER_EN_SU_SITIO "${CARGADOR_DLL}"
  WriteUninstaller "$INSTDIR\${DESINSTALADOR}"

  CreateShortcut "$SMPROGRAMS\${ACCESO}" "$INSTDIR\${LANZADOR_EXE}" "" "$INSTDIR\${LANZADOR_EXE}" 0
  ; La sección del escritorio lo crea de nuevo si sigue elegida.
  Delete "$DESKTOP\${ACCESO}"

  WriteRegStr HKLM "${CLAVE_DESINSTALAR}" "DisplayName" "${NOMBRE}"
  WriteRegStr HKLM "${CLAVE_DESINSTALAR}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${CLAVE_DESINSTALAR}" "Publisher" "${EDITOR}"
  WriteRegStr HKLM "${CLAVE_DESINSTALAR}" "DisplayIcon" "$INSTDIR\${LANZADOR_EXE},0"
  WriteRegStr HKLM "${CLAVE_DESINSTALAR}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${CLAVE_DESINSTALAR}" "UninstallString" '"$INSTDIR\${DESINSTALADOR}"'
  WriteRegStr HKLM "${CLAVE_DESINSTALAR}" "QuietUninstallString" '"$INSTDIR\${DESINSTALADOR}" /S'
  WriteRegDWORD HKLM "${CLAVE_DESINSTALAR}" "NoModify" 1
  WriteRegDWORD HKLM "${CLAVE_DESINSTALAR}" "NoRepair" 1
  ; Lo que ocupa lo instalado, en KiB; el juego llega después, con el lanzador.
  ${GetSize} "$INSTDIR" "/M=${LANZADOR_EXE} /S=0K /G=0" $0 $1 $2
  ${GetSize} "$INSTDIR" "/M=${CARGADOR_DLL} /S=0K /G=0" $3 $1 $2
  ${GetSize} "$INSTDIR" "/M=${DESINSTALADOR} /S=0K /G=0" $4 $1 $2
  IntOp $0 $0 + $3
  IntOp $0 $0 + $4
  WriteRegDWORD HKLM "${CLAVE_DESINSTALAR}" "EstimatedSize" $0
SectionEnd

Section "Desktop shortcut" sec_escritorio
  CreateShortcut "$DESKTOP\${ACCESO}" "$INSTDIR\${LANZADOR_EXE}" "" "$INSTDIR\${LANZADOR_EXE}" 0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${sec_lanzador} "The launcher, which downloads the game the first time it starts and keeps it up to date."
  !insertmacro MUI_DESCRIPTION_TEXT ${sec_escritorio} "A shortcut to Tavo KI on the desktop."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd
