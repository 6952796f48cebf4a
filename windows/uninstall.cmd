@echo off
rem Takes away what install.cmd set up: unregisters trvthumb.dll with the
rem 64-bit regsvr32 and deletes it from %LOCALAPPDATA%\Programs\iftrv\.
setlocal
set "TARGET=%LOCALAPPDATA%\Programs\iftrv"
set "REGSVR=%SystemRoot%\System32\regsvr32.exe"
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "REGSVR=%SystemRoot%\Sysnative\regsvr32.exe"

if not exist "%TARGET%\trvthumb.dll" (
  echo The thumbnails are not installed.
  exit /b 0
)
"%REGSVR%" /u /s "%TARGET%\trvthumb.dll"
if errorlevel 1 goto failed
rem Explorer may still hold the DLL open; it is then deleted at the next start.
del "%TARGET%\trvthumb.dll" 2>nul
rmdir "%TARGET%" 2>nul
echo Thumbnails of Derez(4bit) pictures are removed.
exit /b 0

:failed
echo The thumbnails could not be removed.
exit /b 1
