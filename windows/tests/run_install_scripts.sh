#!/usr/bin/env bash
# Runs the zip's install.cmd and uninstall.cmd as a user would, in Wine's
# command prompt, from folders laid out as the zip's thumbnails/ folder (as
# Windows text files), and reads back what each left: another program's
# thumbnail slot kept; each version in a folder of its own, registered from
# there; an upgrade while Explorer holds the older version's DLL (a program
# of ours holds it here) working, the older folder left to the next
# sign-in; an uninstall while a DLL is held saying so and leaving the
# RunOnce entry that deletes the folder, which then does. Both scripts wait
# for a key when started as a double-click starts them.
# Called by scripts/run-wine-tests.sh with WINEPREFIX and the loader set.
#
# usage: run_install_scripts.sh WINE WIN64_BUILD WIN32_BUILD STAGING_FOLDER
set -uo pipefail
wine=$1
build64=$2
build32=$3
stage=$4
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=windows/tests/wine_shell.sh
. "$here/tests/wine_shell.sh"

older=1.2.0
newer=1.2.1
rm -rf "$stage"
for version in "$older" "$newer"; do
  mkdir -p "$stage/$version/32-bit"
  cp "$build64/trvthumb.dll" "$build64/trvwic.dll" "$stage/$version/"
  cp "$build32/trvwic.dll" "$stage/$version/32-bit/"
  for script in install.cmd uninstall.cmd; do
    sed -e "s/@PROJECT_VERSION@/$version/g" -e 's/$/\r/' "$here/$script" >"$stage/$version/$script"
  done
done

classes='HKCU\Software\Classes'
thumb_server="$classes\\CLSID\\{118425A8-0DE5-4070-B3AB-DEB63587F4E2}\\InprocServer32"
wic_server="$classes\\CLSID\\{E2C983F2-7422-4219-A6D0-2FF9FDC42896}\\InprocServer32"
slot='ShellEx\{e357fccd-a995-4576-b01f-234630154e96}'
other='{11111111-2222-3333-4444-555555555555}'
runonce='HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce'
# Runs a script as Explorer's double-click does, cmd /c with its path, so
# that it waits for a key at the end; standard input is empty. Wine's cmd
# leaves %cmdcmdline% empty, so a batch file of ours sets the line that
# Windows gives it, then calls the script.
run() {
  local script
  script=$(windows_path "$stage/$1")
  printf '@set "cmdcmdline=C:\\Windows\\System32\\cmd.exe /c ""%s" "\r\n@call "%s"\r\n@exit /b %%errorlevel%%\r\n' \
    "$script" "$script" >"$stage/double-click.cmd"
  "$wine" cmd /c "$(windows_path "$stage/double-click.cmd")" </dev/null 2>&1 | tr -d '\r'
  return "${PIPESTATUS[0]}"
}
holder_ready=$stage/held
hold() {  # hold DLL_PATH_OF_THIS_SYSTEM: a program keeps the DLL loaded
  rm -f "$holder_ready"
  "$wine" "$build64/dll_holder.exe" "$(windows_path "$1")" "$(windows_path "$holder_ready")" &
  holder=$!
  # The holder says when it holds the DLL, or ends (by itself within two
  # minutes at the most).
  while [ ! -f "$holder_ready" ]; do
    kill -0 "$holder" 2>/dev/null || { fail "dll_holder could not take $1"; return 1; }
    sleep 0.1
  done
}
release() { rm -f "$holder_ready"; wait "$holder"; }

local_app_data=$("$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
root=$("$wine" winepath -u "$local_app_data\\Programs\\iftrv" 2>/dev/null | tr -d '\r')
[ -n "$root" ] || { echo "FAIL: cannot tell where %LOCALAPPDATA% is"; exit 1; }
rm -rf "$root"
"$wine" reg delete "$classes\\.trv" /f >/dev/null 2>&1
"$wine" reg delete "$runonce" /f >/dev/null 2>&1
# Another program already makes .tr4's thumbnails.
"$wine" reg add "$classes\\.tr4\\$slot" /ve /d "$other" /f >/dev/null

said=$(run "$older/install.cmd") || fail "install.cmd $older failed: $said"
for file in trvthumb.dll trvwic.dll 32-bit/trvwic.dll; do
  [ -f "$root/$older/$file" ] || fail "install.cmd left no $file in %LOCALAPPDATA%\\Programs\\iftrv\\$older"
done
case $(value "$thumb_server" "") in *"\\Programs\\iftrv\\$older\\trvthumb.dll") ;; *) fail "the thumbnail handler is not registered from its version's folder" ;; esac
# Windows keeps a 32-bit view of HKCU\Software\Classes\CLSID apart; Wine
# keeps one for both, so the 32-bit decoder, registered last, is read back.
case $(value "$wic_server" "" /reg:32) in *"\\Programs\\iftrv\\$older\\32-bit\\trvwic.dll") ;; *) fail "the 32-bit WIC decoder is not registered from its version's folder" ;; esac
[ "$(value "$classes\\.tr4\\$slot" "")" = "$other" ] || fail "install.cmd replaced another program's thumbnail slot of .tr4"
grep -q -F "Another program makes the thumbnails of .tr4 files; that is left as it is." <<<"$said" ||
  fail "install.cmd did not say that .tr4's thumbnails stay another program's: $said"
grep -q -F ".trv files" <<<"$said" && fail "install.cmd said .trv's thumbnails are another program's"
grep -q -i "press any key" <<<"$said" || fail "install.cmd did not wait for a key when started by a double-click"

# An upgrade while Explorer holds the older version's handler.
hold "$root/$older/trvthumb.dll"
said=$(run "$newer/install.cmd") || fail "install.cmd $newer over a held $older failed: $said"
case $(value "$thumb_server" "") in *"\\Programs\\iftrv\\$newer\\trvthumb.dll") ;; *) fail "the upgrade did not register $newer's thumbnail handler" ;; esac
[ -f "$root/$older/trvthumb.dll" ] || fail "the held DLL of $older was deleted while in use"
[ -n "$(value "$runonce" "iftrv $older")" ] || fail "the upgrade left no RunOnce entry for $older's held folder"
release

# An uninstall while the current version's handler is held.
hold "$root/$newer/trvthumb.dll"
said=$(run "$newer/uninstall.cmd") || fail "uninstall.cmd failed: $said"
grep -q -F "so that folder stays until you next sign in to Windows" <<<"$said" ||
  fail "uninstall.cmd did not say that a held file stays until the next sign-in: $said"
grep -q -i "press any key" <<<"$said" || fail "uninstall.cmd did not wait for a key when started by a double-click"
cleanup=$(value "$runonce" iftrv)
[ -n "$cleanup" ] || fail "uninstall.cmd left no RunOnce entry for the held folder"
key_exists "${thumb_server%\\InprocServer32}" && fail "uninstall.cmd left the thumbnail handler's CLSID key"
key_exists "${wic_server%\\InprocServer32}" && fail "uninstall.cmd left the WIC decoder's CLSID key"
key_exists "${wic_server%\\InprocServer32}" /reg:32 &&
  fail "uninstall.cmd left the 32-bit WIC decoder's CLSID key"
key_exists "$classes\\.trv" && fail "uninstall.cmd left .trv's keys"
[ "$(value "$classes\\.tr4\\$slot" "")" = "$other" ] || fail "uninstall.cmd took another program's thumbnail slot of .tr4"
release
# The next sign-in runs the entry as its command line. Wine makes a program's
# command line of the words it is given, quoting those with quotes in them;
# the entry's words are given without their quotes, which a prefix's paths
# (holding no space) do not need.
[ -n "$cleanup" ] && "$wine" ${cleanup//\"/} </dev/null >/dev/null 2>&1
[ ! -e "$root" ] || fail "the RunOnce entry '$cleanup' left $root behind"

"$wine" reg delete "$classes\\.tr4" /f >/dev/null 2>&1
"$wine" reg delete "$runonce" /f >/dev/null 2>&1
[ "$failed" -eq 0 ] &&
  echo "install.cmd and uninstall.cmd: another program's slot kept, an upgrade over a held DLL, an uninstall of a held one finished at the next sign-in"
exit "$failed"
