@echo off
rem Takes away what install.cmd set up, for every version it installed:
rem unregisters the DLLs in %LOCALAPPDATA%\Programs\iftrv with regsvr32,
rem which removes only the values that are ours, and deletes that folder.
rem While Explorer or another program still holds one of the DLLs, the
rem folder cannot be deleted yet: uninstall.cmd says so and leaves a RunOnce
rem entry that deletes it at the next sign-in.
setlocal
set "PROGRAMS=%LOCALAPPDATA%\Programs"
set "ROOT=%LOCALAPPDATA%\Programs\iftrv"
set "REGSVR=%SystemRoot%\System32\regsvr32.exe"
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "REGSVR=%SystemRoot%\Sysnative\regsvr32.exe"
set "REGSVR32=%SystemRoot%\SysWOW64\regsvr32.exe"
set "STATUS=0"
if not exist "%ROOT%" goto absent

for /f "delims=" %%V in ('dir /b /ad "%ROOT%"') do call :unregister "%ROOT%\%%V"
if not "%STATUS%"=="0" goto failed
rem The folder's own name holds no space, so it needs no quotes (which
rem some command prompts' rmdir /s does not take).
pushd "%PROGRAMS%"
rmdir /s /q iftrv 2>nul
popd
if exist "%ROOT%" goto held
echo Derez(4bit) pictures are no longer set up for %USERNAME%: everything that
echo install.cmd set up is removed.
goto end

:held
reg add "HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce" /v iftrv /d "cmd /c pushd \"%PROGRAMS%\" && rmdir /s /q iftrv" /f >nul
echo Derez(4bit) pictures are no longer set up for %USERNAME%, but a program
echo (Explorer, most often) still holds a file in %ROOT%,
echo so that folder stays until you next sign in to Windows, which deletes it.
goto end

:unregister
if exist "%~1\trvthumb.dll" "%REGSVR%" /u /s "%~1\trvthumb.dll"
if errorlevel 1 set "STATUS=1"
if exist "%~1\trvwic.dll" "%REGSVR%" /u /s "%~1\trvwic.dll"
if errorlevel 1 set "STATUS=1"
if exist "%~1\32-bit\trvwic.dll" "%REGSVR32%" /u /s "%~1\32-bit\trvwic.dll"
if errorlevel 1 set "STATUS=1"
exit /b 0

:absent
echo Derez(4bit) pictures are not set up for %USERNAME%.
goto end

:failed
echo Derez(4bit) pictures could not be removed: regsvr32 failed in %ROOT%.

rem Started by a double-click, the window would close before its last line
rem could be read.
:end
echo %cmdcmdline% | find "%~nx0" >nul
if not errorlevel 1 pause
exit /b %STATUS%
