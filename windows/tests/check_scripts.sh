#!/usr/bin/env bash
# The zip's install and uninstall scripts, read as text: they work in the
# user's own folder, reach the 64-bit regsvr32 from any command prompt and
# the 32-bit one, wait for a key when double-clicked, and the one undoes the
# other.
#
# usage: check_scripts.sh FOLDER   (holding install.cmd and uninstall.cmd)
set -uo pipefail
folder=$1
failed=0
expect() {  # expect FILE DESCRIPTION PATTERN
  grep -q -F -- "$3" "$folder/$1" || { echo "FAIL: $1 must $2 ($3)"; failed=1; }
}
for script in install.cmd uninstall.cmd; do
  expect "$script" "work in the user's own folder" '%LOCALAPPDATA%\Programs\iftrv'
  expect "$script" "use the 64-bit regsvr32 from a 32-bit prompt" '%SystemRoot%\Sysnative\regsvr32.exe'
  expect "$script" "use the 64-bit regsvr32 from a 64-bit prompt" '%SystemRoot%\System32\regsvr32.exe'
  if grep -q -i -E 'HKLM|HKEY_LOCAL_MACHINE|runas|assoc |ftype ' "$folder/$script"; then
    echo "FAIL: $script must touch neither the machine's settings nor a file type's program"
    failed=1
  fi
  expect "$script" "wait for a key when started by a double-click" 'if not errorlevel 1 pause'
  expect "$script" "reach the 32-bit regsvr32 for the 32-bit decoder" '%SystemRoot%\SysWOW64\regsvr32.exe'
done
expect install.cmd "install into a folder of the version's own" '%LOCALAPPDATA%\Programs\iftrv\%VERSION%'
expect install.cmd "copy the DLLs from beside itself" 'copy /y "%~dp0%%F" "%TARGET%\%%F"'
expect install.cmd "register the copies" '"%REGSVR%" /s "%TARGET%\trvthumb.dll"'
expect install.cmd "register the 32-bit decoder" '"%REGSVR32%" /s "%TARGET%\32-bit\trvwic.dll"'
expect uninstall.cmd "unregister every version's copies" '"%REGSVR%" /u /s "%~1\trvthumb.dll"'
expect uninstall.cmd "delete the folder" 'rmdir /s /q iftrv'
expect uninstall.cmd "delete a held folder at the next sign-in" 'HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce'
exit "$failed"
