@echo off
rem Shows Derez(4bit) pictures (*.trv, *.tr4) as thumbnails in Explorer, for
rem the current user only: no administrator is needed. Copies trvthumb.dll
rem to %LOCALAPPDATA%\Programs\iftrv\ and registers it with the 64-bit
rem regsvr32. uninstall.cmd takes it away again.
setlocal
set "TARGET=%LOCALAPPDATA%\Programs\iftrv"
rem From a 32-bit command prompt System32 is the 32-bit folder; Sysnative
rem then leads to the 64-bit regsvr32 that a 64-bit DLL needs.
set "REGSVR=%SystemRoot%\System32\regsvr32.exe"
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "REGSVR=%SystemRoot%\Sysnative\regsvr32.exe"

if not exist "%TARGET%" mkdir "%TARGET%"
if not exist "%TARGET%" goto failed
copy /y "%~dp0trvthumb.dll" "%TARGET%\trvthumb.dll" >nul
if errorlevel 1 goto failed
"%REGSVR%" /s "%TARGET%\trvthumb.dll"
if errorlevel 1 goto failed
echo Thumbnails of Derez(4bit) pictures are installed for %USERNAME%.
echo Explorer shows them in folders opened from now on.
exit /b 0

:failed
echo The thumbnails could not be installed.
exit /b 1
