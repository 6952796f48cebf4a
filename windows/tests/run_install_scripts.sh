#!/usr/bin/env bash
# Runs the thumbnail handler's install.cmd and uninstall.cmd as a user would,
# in Wine's command prompt, from a folder holding them (as Windows text
# files) beside trvthumb.dll, and reads back what each left: after the
# install the DLL in the user's own folder and registered from there, after
# the uninstall neither the DLL nor any key of ours.
# Called by scripts/run-wine-tests.sh with WINEPREFIX and the loader set.
#
# usage: run_install_scripts.sh WINE DLL STAGING_FOLDER
set -uo pipefail
wine=$1
dll=$2
stage=$3
here=$(cd "$(dirname "$0")/.." && pwd)
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
failed=0
fail() { echo "FAIL: $*"; failed=1; }

rm -rf "$stage"
mkdir -p "$stage"
cp "$dll" "$stage/trvthumb.dll"
for script in install.cmd uninstall.cmd; do sed 's/$/\r/' "$here/$script" >"$stage/$script"; done
server='HKCU\Software\Classes\CLSID\{118425A8-0DE5-4070-B3AB-DEB63587F4E2}\InprocServer32'
# Where the scripts put the DLL, as a path of this system.
local_app_data=$("$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
folder=$("$wine" winepath -u "$local_app_data\Programs\iftrv" 2>/dev/null | tr -d '\r')
[ -n "$folder" ] || { echo "FAIL: cannot tell where %LOCALAPPDATA% is"; exit 1; }

"$wine" cmd /c "$(windows_path "$stage/install.cmd")" || fail "install.cmd failed"
[ -f "$folder/trvthumb.dll" ] || fail "install.cmd left no trvthumb.dll in %LOCALAPPDATA%\\Programs\\iftrv"
"$wine" reg query "$server" 2>/dev/null | grep -q -F 'AppData\Local\Programs\iftrv\trvthumb.dll' ||
  fail "install.cmd did not register the DLL from its own folder"

"$wine" cmd /c "$(windows_path "$stage/uninstall.cmd")" || fail "uninstall.cmd failed"
[ ! -e "$folder" ] || fail "uninstall.cmd left $folder behind"
"$wine" reg query "${server%\\InprocServer32}" >/dev/null 2>&1 && fail "uninstall.cmd left the handler's CLSID key"
"$wine" reg query 'HKCU\Software\Classes\.trv\ShellEx' >/dev/null 2>&1 && fail "uninstall.cmd left .trv's ShellEx key"
[ "$failed" -eq 0 ] && echo "install.cmd and uninstall.cmd: installed, registered, then removed without a trace"
exit "$failed"
