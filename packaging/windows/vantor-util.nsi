; The setup of the Vantor Series Utility for 64-bit Windows, made by the
; Windows build (cmake/WindowsPackage.cmake) with
;   makensis -DVERSION=... -DSTAGE=... -DFILES=... -DICON=... -DOUTFILE=... vantor-util.nsi
; It installs the staged package into Program Files with a Start menu entry
; and an uninstaller, registers in Add/Remove Programs and offers to open
; .igc flight logs with the program. The uninstaller removes exactly the
; files it installed: the pilot's logbook (%LOCALAPPDATA%\vantor-util),
; downloads and settings (the registry key Tarvek\VantorUtil) stay.

; A 64-bit setup for a 64-bit program: it runs where the program can.
Target amd64-unicode
SetCompressor /SOLID lzma

!define APP_NAME "Vantor Series Utility"
!define APP_EXE "vantor-util.exe"
!define PUBLISHER "Tarvek"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VantorUtil"
!define IGC_PROGID "Tarvek.VantorUtil.igc"
!define START_MENU "$SMPROGRAMS\${APP_NAME}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "${FILES}"

Name "${APP_NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP_NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "${APP_NAME} ${VERSION}"

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${APP_NAME}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${APP_NAME} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP_EXE}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "${APP_NAME}" SecProgram
    SectionIn RO
    !insertmacro VantorInstallFiles
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "${START_MENU}"
    CreateShortcut "${START_MENU}\${APP_NAME}.lnk" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP_EXE},0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Offered, and chosen unless the pilot unticks it. Another program that
; already opens .igc files keeps doing so; ours is added to "Open with".
Section "Open .igc flight logs with ${APP_NAME}" SecIgc
    WriteRegStr HKLM "Software\Classes\${IGC_PROGID}" "" "IGC flight log"
    WriteRegStr HKLM "Software\Classes\${IGC_PROGID}\DefaultIcon" "" "$INSTDIR\${APP_EXE},0"
    WriteRegStr HKLM "Software\Classes\${IGC_PROGID}\shell\open\command" "" '"$INSTDIR\${APP_EXE}" "%1"'
    WriteRegStr HKLM "Software\Classes\.igc\OpenWithProgids" "${IGC_PROGID}" ""
    WriteRegStr HKLM "Software\Classes\Applications\${APP_EXE}\SupportedTypes" ".igc" ""
    WriteRegStr HKLM "Software\Classes\Applications\${APP_EXE}\shell\open\command" "" '"$INSTDIR\${APP_EXE}" "%1"'
    ReadRegStr $0 HKLM "Software\Classes\.igc" ""
    ${If} $0 == ""
        WriteRegStr HKLM "Software\Classes\.igc" "" "${IGC_PROGID}"
    ${EndIf}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "IgcAssociation" 1
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
    !insertmacro VantorUninstallFiles
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    Delete "${START_MENU}\${APP_NAME}.lnk"
    RMDir "${START_MENU}"

    ReadRegStr $0 HKLM "Software\Classes\.igc" ""
    ${If} $0 == "${IGC_PROGID}"
        DeleteRegValue HKLM "Software\Classes\.igc" ""
    ${EndIf}
    DeleteRegValue HKLM "Software\Classes\.igc\OpenWithProgids" "${IGC_PROGID}"
    DeleteRegKey /ifempty HKLM "Software\Classes\.igc\OpenWithProgids"
    DeleteRegKey /ifempty HKLM "Software\Classes\.igc"
    DeleteRegKey HKLM "Software\Classes\${IGC_PROGID}"
    DeleteRegKey HKLM "Software\Classes\Applications\${APP_EXE}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
