; The per-user installer of the Windows build: makensis -DVERSION=1.0.0 -DBIN=<build-win/bin> -DOUT=<setup.exe>
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor zlib

!ifndef VERSION
  !define VERSION 1.0.0
!endif
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\kit"
!define CLASSES "Software\Classes"

Name "kit ${VERSION}"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\Programs\kit"
ShowInstDetails show
ShowUninstDetails show

Page instfiles
UninstPage instfiles

; A context-menu action of Explorer for the current user: class, verb, caption, program.
!macro Verb CLASS VERB CAPTION PROGRAM
  WriteRegStr HKCU "${CLASSES}\${CLASS}\shell\kit.${VERB}" "" "${CAPTION}"
  WriteRegStr HKCU "${CLASSES}\${CLASS}\shell\kit.${VERB}" "Icon" "$INSTDIR\${PROGRAM}.exe"
  WriteRegStr HKCU "${CLASSES}\${CLASS}\shell\kit.${VERB}\command" "" '"$INSTDIR\${PROGRAM}.exe" "%1"'
!macroend

Section "kit"
  SetOutPath "$INSTDIR"
  ; Named one by one, as the uninstaller removes them: nothing else in BIN comes along.
  File "${BIN}\foldertwin.exe"
  File "${BIN}\bytetwin.exe"
  File "${BIN}\hexview.exe"
  File "${BIN}\fitcalc.exe"
  File "${BIN}\filecipher.exe"
  File "${BIN}\namecopy.exe"
  File "${BIN}\parentopen.exe"
  File "${BIN}\Qt6Core.dll"
  File "${BIN}\Qt6Gui.dll"
  File "${BIN}\Qt6Widgets.dll"
  File "${BIN}\Qt6Network.dll"
  File "${BIN}\libstdc++-6.dll"
  File "${BIN}\libgcc_s_seh-1.dll"
  File "${BIN}\libwinpthread-1.dll"
  File "${BIN}\qt.conf"
  SetOutPath "$INSTDIR\platforms"
  File "${BIN}\platforms\qwindows.dll"
  SetOutPath "$INSTDIR\styles"
  File "${BIN}\styles\qwindowsvistastyle.dll"
  SetOutPath "$INSTDIR\translations"
  File /nonfatal "${BIN}\translations\*.qm"
  SetOutPath "$INSTDIR"

  CreateDirectory "$SMPROGRAMS\kit"
  CreateShortcut "$SMPROGRAMS\kit\Двойники папок.lnk" "$INSTDIR\foldertwin.exe"
  CreateShortcut "$SMPROGRAMS\kit\Двойники файлов.lnk" "$INSTDIR\bytetwin.exe"
  CreateShortcut "$SMPROGRAMS\kit\Шестнадцатеричный просмотр.lnk" "$INSTDIR\hexview.exe"
  CreateShortcut "$SMPROGRAMS\kit\Калькулятор заполнения.lnk" "$INSTDIR\fitcalc.exe"
  CreateShortcut "$SENDTO\Копирование путей.lnk" "$INSTDIR\namecopy.exe"
  CreateShortcut "$SENDTO\Открытие содержащей папки.lnk" "$INSTDIR\parentopen.exe"

  !insertmacro Verb "Directory" foldertwin "Найти одинаковые папки" foldertwin
  !insertmacro Verb "Directory" bytetwin "Найти одинаковые файлы" bytetwin
  !insertmacro Verb "*" bytetwin "Найти одинаковые файлы" bytetwin
  !insertmacro Verb "*" hexview "Открыть в шестнадцатеричном просмотре" hexview
  !insertmacro Verb "*" filecipher "Зашифровать или расшифровать" filecipher

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "kit ${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "The kit team"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
SectionEnd

; Removes exactly what the installer put there: never a whole folder the user may have filled.
Section "Uninstall"
  DeleteRegKey HKCU "${CLASSES}\Directory\shell\kit.foldertwin"
  DeleteRegKey HKCU "${CLASSES}\Directory\shell\kit.bytetwin"
  DeleteRegKey HKCU "${CLASSES}\*\shell\kit.bytetwin"
  DeleteRegKey HKCU "${CLASSES}\*\shell\kit.hexview"
  DeleteRegKey HKCU "${CLASSES}\*\shell\kit.filecipher"
  DeleteRegKey HKCU "${UNINST_KEY}"
  Delete "$SMPROGRAMS\kit\Двойники папок.lnk"
  Delete "$SMPROGRAMS\kit\Двойники файлов.lnk"
  Delete "$SMPROGRAMS\kit\Шестнадцатеричный просмотр.lnk"
  Delete "$SMPROGRAMS\kit\Калькулятор заполнения.lnk"
  RMDir "$SMPROGRAMS\kit"
  Delete "$SENDTO\Копирование путей.lnk"
  Delete "$SENDTO\Открытие содержащей папки.lnk"

  Delete "$INSTDIR\platforms\qwindows.dll"
  RMDir "$INSTDIR\platforms"
  Delete "$INSTDIR\styles\qwindowsvistastyle.dll"
  RMDir "$INSTDIR\styles"
  Delete "$INSTDIR\translations\qtbase_ru.qm"
  RMDir "$INSTDIR\translations"
  Delete "$INSTDIR\foldertwin.exe"
  Delete "$INSTDIR\bytetwin.exe"
  Delete "$INSTDIR\fitcalc.exe"
  Delete "$INSTDIR\hexview.exe"
  Delete "$INSTDIR\filecipher.exe"
  Delete "$INSTDIR\namecopy.exe"
  Delete "$INSTDIR\parentopen.exe"
  Delete "$INSTDIR\Qt6Core.dll"
  Delete "$INSTDIR\Qt6Gui.dll"
  Delete "$INSTDIR\Qt6Widgets.dll"
  Delete "$INSTDIR\Qt6Network.dll"
  Delete "$INSTDIR\libstdc++-6.dll"
  Delete "$INSTDIR\libgcc_s_seh-1.dll"
  Delete "$INSTDIR\libwinpthread-1.dll"
  Delete "$INSTDIR\qt.conf"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
