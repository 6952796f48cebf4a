@echo off
rem Opens Derez(4bit) pictures (*.trv, *.tr4) in the programs that read
rem pictures through Windows, and shows them as thumbnails in Explorer, for
rem the current user only: no administrator is needed. Copies the DLLs from
rem beside it into a folder of this version's own,
rem %LOCALAPPDATA%\Programs\iftrv\VERSION, so that an upgrade never meets a
rem DLL that Explorer holds, and registers them there with regsvr32 (the
rem 64-bit one for the 64-bit DLLs, the 32-bit one for the 32-bit decoder).
rem A thumbnail slot or PerceivedType of .trv or .tr4 that another program
rem set is left as it is. Older versions' folders are deleted, at the next
rem sign-in when a DLL in them is still in use. uninstall.cmd takes
rem everything away again.
setlocal
set "VERSION=@PROJECT_VERSION@"
set "ROOT=%LOCALAPPDATA%\Programs\iftrv"
set "TARGET=%LOCALAPPDATA%\Programs\iftrv\%VERSION%"
rem From a 32-bit command prompt System32 is the 32-bit folder; Sysnative
rem then leads to the 64-bit regsvr32 that a 64-bit DLL needs.
set "REGSVR=%SystemRoot%\System32\regsvr32.exe"
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "REGSVR=%SystemRoot%\Sysnative\regsvr32.exe"
set "REGSVR32=%SystemRoot%\SysWOW64\regsvr32.exe"
set "RUNONCE=HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce"
set "STATUS=1"
if not exist "%REGSVR32%" goto not64

if not exist "%TARGET%\32-bit" mkdir "%TARGET%\32-bit"
rem A DLL already in this version's folder is this version's own, and may be
rem in use: it stays as it is.
for %%F in (trvthumb.dll trvwic.dll 32-bit\trvwic.dll) do (
  if not exist "%TARGET%\%%F" copy /y "%~dp0%%F" "%TARGET%\%%F" >nul
  if not exist "%TARGET%\%%F" goto failed
)
"%REGSVR%" /s "%TARGET%\trvthumb.dll"
if errorlevel 1 goto failed
"%REGSVR%" /s "%TARGET%\trvwic.dll"
if errorlevel 1 goto failed
"%REGSVR32%" /s "%TARGET%\32-bit\trvwic.dll"
if errorlevel 1 goto failed
for /f "delims=" %%V in ('dir /b /ad "%ROOT%"') do if /i not "%%V"=="%VERSION%" call :remove_older %%V

set "STATUS=0"
echo Derez(4bit) pictures are set up for %USERNAME%, version %VERSION%.
echo Programs that read pictures through Windows open them from now on, and
echo Explorer shows their thumbnails in folders opened from now on.
call :note_other_handler .trv
call :note_other_handler .tr4
goto end

rem An older version's folder, no longer registered: deleted now, or at the
rem next sign-in while a program still holds a DLL in it. A version's name
rem holds no space, so it needs no quotes (which some command prompts'
rem rmdir /s does not take).
:remove_older
pushd "%ROOT%"
rmdir /s /q %1 2>nul
popd
if exist "%ROOT%\%~1" reg add "%RUNONCE%" /v "iftrv %~1" /d "cmd /c pushd \"%ROOT%\" && rmdir /s /q %~1" /f >nul
exit /b 0

rem The thumbnail slot's line in reg query's answer names our handler, or
rem another program's, which registration left as it was.
:note_other_handler
set "SLOT="
for /f "delims=" %%L in ('reg query "HKCU\Software\Classes\%1\ShellEx\{e357fccd-a995-4576-b01f-234630154e96}" /ve 2^>nul') do set "SLOT=%%L"
if not defined SLOT exit /b 0
if /i "%SLOT:{118425A8-0DE5-4070-B3AB-DEB63587F4E2}=%"=="%SLOT%" echo Another program makes the thumbnails of %1 files; that is left as it is.
exit /b 0

:not64
echo These thumbnails and decoders need 64-bit Windows.
goto end

:failed
echo Derez(4bit) pictures could not be set up in %TARGET%.

rem Started by a double-click, the window would close before its last line
rem could be read.
:end
echo %cmdcmdline% | find "%~nx0" >nul
if not errorlevel 1 pause
exit /b %STATUS%
