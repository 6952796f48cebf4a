#!/usr/bin/env bash
# The thumbnail handler's install and uninstall scripts, read as text: they
# work in the user's own folder, reach the 64-bit regsvr32 from any command
# prompt, and the one undoes the other.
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
done
expect install.cmd "copy the DLL from beside itself" 'copy /y "%~dp0trvthumb.dll" "%TARGET%\trvthumb.dll"'
expect install.cmd "register the copy" '"%REGSVR%" /s "%TARGET%\trvthumb.dll"'
expect uninstall.cmd "unregister the copy" '"%REGSVR%" /u /s "%TARGET%\trvthumb.dll"'
expect uninstall.cmd "delete the copy" 'del "%TARGET%\trvthumb.dll"'
exit "$failed"
