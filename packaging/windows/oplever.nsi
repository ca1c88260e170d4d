; The Windows installer: the programs, the DLLs and Qt plugins they load, a
; Start-menu entry and an uninstaller. The texts are built into the programs.
; makensis -DVERSION=x.y.z -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> oplever.nsi
; A 64-bit installer: it installs 64-bit programs, and Wine runs it as they run.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

Name "Oplever ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Oplever"
InstallDirRegKey HKLM "Software\Oplever" "InstallDir"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Oplever"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Oplever"
  SetRegView 64
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Oplever" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Oplever"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Oplever"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\oplever-window.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Oplever"
  CreateShortCut "$SMPROGRAMS\Oplever\Oplever.lnk" "$INSTDIR\oplever-window.exe"
  CreateShortCut "$SMPROGRAMS\Oplever\Uninstall Oplever.lnk" "$INSTDIR\uninstall.exe"
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$SMPROGRAMS\Oplever\Oplever.lnk"
  Delete "$SMPROGRAMS\Oplever\Uninstall Oplever.lnk"
  RMDir "$SMPROGRAMS\Oplever"
  ; Only what the installer put there: registers and scans are never here.
  !include "${STAGE}\..\uninstall-files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Oplever"
SectionEnd
