; The Windows installer: a per-machine install into Program Files, a Start-menu entry, an
; uninstaller listed in Apps & features, and a choice to put nivo-cli on the system PATH.
; Silent with /S; then /ADDTOPATH chooses PATH (off without it). The uninstaller takes /S too.
;
; ./package-windows.sh builds it with makensis, defining:
;   DEFINES      the build's installer-defines.nsh: VERSION, VERSION4 (four numbers),
;                PRODUCT, PUBLISHER, APP_ID (the name of its registry keys) and ICON
;   OUTFILE      the setup.exe to write            SIZE_KB    the installed files' size, in KiB
;   FILES        a generated .nsh whose macros install, uninstall and link exactly the files of
;                the portable folder: NIVO_INSTALL_FILES, NIVO_UNINSTALL_FILES,
;                NIVO_CREATE_SHORTCUTS, NIVO_DELETE_SHORTCUTS, and NIVO_DISPLAY_ICON
; The uninstaller deletes exactly the files the installer wrote, never a folder's other content.

Unicode true
; A 64-bit installer for 64-bit programs: Program Files and the registry in their native view.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
ManifestSupportedOS Win10

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh
!include x64.nsh
!include "${DEFINES}"
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; Milliseconds a running program may take to take note of the changed PATH.
!define SETTING_CHANGE_TIMEOUT_MS 5000

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; --- PATH -------------------------------------------------------------------------------------
; NSIS strings hold NSIS_MAX_STRLEN characters. A longer PATH cannot be read whole, and writing
; back what was read would cut it: then PATH is left as it is and the log says so.

; PathWithout: $R0 the machine's PATH without the install folder's entries (with or without a
; trailing backslash, in any case), every other entry kept as it was, empty ones too; $R1 "1" if
; the folder was there; $R2 "1" if PATH could not be read whole (then $R0 is not to be written).
!macro NIVO_PATH_WITHOUT prefix
Function ${prefix}PathWithout
    Push $0
    Push $R3
    Push $R4
    Push $R5
    Push $R6
    StrCpy $R0 ""
    StrCpy $R1 0
    StrCpy $R2 0
    ClearErrors
    ReadRegStr $R6 HKLM "${ENVIRONMENT_KEY}" "Path"
    ; An error: no PATH, not a string, or one too long to read. Nothing is known of it, so it
    ; is not changed. A read cut at the longest string NSIS holds is not believed either.
    ${If} ${Errors}
        StrCpy $R2 1
        Goto done
    ${EndIf}
    StrLen $R3 $R6
    IntOp $R4 ${NSIS_MAX_STRLEN} - 1
    ${If} $R3 >= $R4
        StrCpy $R2 1
        Goto done
    ${EndIf}
    StrCpy $R3 ""  ; the entry being read
    StrCpy $R4 0   ; where in PATH
    StrCpy $R5 0   ; entries kept so far
    loop:
        StrCpy $0 $R6 1 $R4
        ${If} $0 == ";"
        ${OrIf} $0 == ""
            ${If} $R3 == "$INSTDIR"
            ${OrIf} $R3 == "$INSTDIR\"
                StrCpy $R1 1
            ${Else}
                ${If} $R5 == 0
                    StrCpy $R0 "$R3"
                ${Else}
                    StrCpy $R0 "$R0;$R3"
                ${EndIf}
                IntOp $R5 $R5 + 1
            ${EndIf}
            StrCpy $R3 ""
            StrCmp $0 "" done
        ${Else}
            StrCpy $R3 "$R3$0"
        ${EndIf}
        IntOp $R4 $R4 + 1
        Goto loop
    done:
    Pop $R6
    Pop $R5
    Pop $R4
    Pop $R3
    Pop $0
FunctionEnd
!macroend
!insertmacro NIVO_PATH_WITHOUT ""
!insertmacro NIVO_PATH_WITHOUT "un."

!macro NIVO_PATH_CHANGED
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=${SETTING_CHANGE_TIMEOUT_MS}
!macroend

Function AddToPath
    Call PathWithout
    ${If} $R2 == 1
        DetailPrint "PATH is too long to change safely: add $INSTDIR to it by hand"
        Return
    ${EndIf}
    ${If} $R1 == 1
        DetailPrint "PATH already holds $INSTDIR"
        Return
    ${EndIf}
    StrLen $R3 "$R0;$INSTDIR"
    ${If} $R3 >= ${NSIS_MAX_STRLEN}
        DetailPrint "PATH would grow too long to change safely: add $INSTDIR to it by hand"
        Return
    ${EndIf}
    ${If} $R0 == ""
        StrCpy $R0 "$INSTDIR"
    ${Else}
        StrCpy $R0 "$R0;$INSTDIR"
    ${EndIf}
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$R0"
    !insertmacro NIVO_PATH_CHANGED
    DetailPrint "Added $INSTDIR to PATH"
FunctionEnd

Function un.RemoveFromPath
    Call un.PathWithout
    ${If} $R2 == 1
        DetailPrint "PATH is too long to change safely: remove $INSTDIR from it by hand if it is there"
        Return
    ${EndIf}
    ${If} $R1 != 1
        Return
    ${EndIf}
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$R0"
    !insertmacro NIVO_PATH_CHANGED
    DetailPrint "Removed $INSTDIR from PATH"
FunctionEnd

; --- the installer ----------------------------------------------------------------------------


; An installed version (this one or another, here or in another folder) is uninstalled first,
; by its own uninstaller, in place and waited for: the new version's uninstaller knows only its
; own files, and a file the old version had and this one has not would stay behind for good.
Function UninstallPrevious
    ClearErrors
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} ${Errors}
    ${OrIf} $R0 == ""
    ${OrIfNot} ${FileExists} "$R0\uninstall.exe"
        Return
    ${EndIf}
    DetailPrint "Uninstalling the version in $R0"
    ClearErrors
    ExecWait '"$R0\uninstall.exe" /S _?=$R0' $R1
    ${If} ${Errors}
    ${OrIf} $R1 != 0
        MessageBox MB_ICONSTOP "The installed version in $R0 could not be uninstalled ($R1)." /SD IDOK
        Abort
    ${EndIf}
    ; Run in place, it cannot delete itself.
    Delete "$R0\uninstall.exe"
    RMDir "$R0"
FunctionEnd

Section "${PRODUCT}" SectionProgram
    SectionIn RO
    Call UninstallPrevious
    !insertmacro NIVO_INSTALL_FILES
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    !insertmacro NIVO_CREATE_SHORTCUTS
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${NIVO_DISPLAY_ICON},0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Installed again without it, the folder is off PATH: the version before took its entry away.
Section /o "nivo-cli on PATH" SectionPath
    Call AddToPath
SectionEnd

; After the sections: it chooses one by its id.
Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "${PRODUCT} needs 64-bit Windows 10 or 11." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/ADDTOPATH" $R1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SectionPath}
    ${EndIf}
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionProgram} "The window, nivo-cli and the station simulator, with a Start-menu entry each for the window and the simulator."
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionPath} "Adds the install folder to the system PATH: a new command prompt runs nivo-cli and nivo-station-sim by name."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; --- the uninstaller --------------------------------------------------------------------------

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Uninstall"
    Call un.RemoveFromPath
    !insertmacro NIVO_DELETE_SHORTCUTS
    !insertmacro NIVO_UNINSTALL_FILES
    Delete "$INSTDIR\uninstall.exe"
    ; Only when empty: files someone else put there stay, with their folder.
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
