#!/usr/bin/env bash
# Installs the Windows installer as an administrator would, in a fresh
# 64-bit Wine prefix, and reads back what it did: the files in
# Program Files\iftrv, the registry of both machines' views, the entry in
# Settings, Apps; the WIC client (64-bit and 32-bit) opening every sample
# through WIC as a viewer does; an upgrade to a later version leaving one
# entry, an older version refused over it; and the uninstall leaving no file
# and no value of ours, while another program's values set before the
# install are still there.
# Called by scripts/run-wine-tests.sh.
#
# usage: run_installer.sh MSI WIN64_BUILD WIN32_BUILD SAMPLES_FOLDER WORK_FOLDER
set -uo pipefail
msi=$1
build64=$2
build32=$3
samples=$4
work=$5
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=windows/tests/wine_shell.sh
. "$root/windows/tests/wine_shell.sh"

rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINELOADER=$wine64
"$wine64" wineboot -i >/dev/null 2>&1
wineserver -w
[ -f "$WINEPREFIX/system.reg" ] || { echo "FAIL: wineboot could not create $WINEPREFIX"; exit 1; }

wine=$wine64
installed() { "$wine64" msiexec /i "$(windows_path "$1")" /qn; }
# The keys of Settings, Apps' entries named iftrv, one a line.
our_entries() {
  local code
  for code in $("$wine" reg query "$uninstall" 2>/dev/null | tr -d '\r' | grep -o '{[^}]*}$'); do
    [ "$(value "$uninstall\\$code" DisplayName)" = iftrv ] && echo "$uninstall\\$code"
  done
}

classes='HKLM\Software\Classes'
wic_class="$classes\\CLSID\\{E2C983F2-7422-4219-A6D0-2FF9FDC42896}"
wic_instance="$classes\\CLSID\\{7ED96837-96F0-4812-B211-F13C24117ED3}\\Instance\\{E2C983F2-7422-4219-A6D0-2FF9FDC42896}"
thumb_class="$classes\\CLSID\\{118425A8-0DE5-4070-B3AB-DEB63587F4E2}"
slot='ShellEx\{e357fccd-a995-4576-b01f-234630154e96}'
ours='{118425A8-0DE5-4070-B3AB-DEB63587F4E2}'
other='{11111111-2222-3333-4444-555555555555}'
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
folder="$WINEPREFIX/drive_c/Program Files/iftrv"

# Another program already makes .tr4's thumbnails and calls .trv a picture.
"$wine64" reg add "$classes\\.tr4\\$slot" /ve /d "$other" /f >/dev/null
"$wine64" reg add "$classes\\.trv" /v PerceivedType /d picture /f >/dev/null

installed "$msi" || fail "msiexec /i $(basename "$msi") failed"
for file in trvwic.dll 32-bit/trvwic.dll trvthumb.dll iftrv.spi iftrv.sph README.txt LICENSE.txt viewer/index.html; do
  [ -f "$folder/$file" ] || fail "the install left no Program Files\\iftrv\\$file"
done
cmp -s "$folder/trvwic.dll" "$build64/trvwic.dll" && cmp -s "$folder/32-bit/trvwic.dll" "$build32/trvwic.dll" ||
  fail "the installed WIC decoders are not the built ones"
[ "$(value "$wic_class\\InprocServer32" "")" = 'C:\Program Files\iftrv\trvwic.dll' ] ||
  fail "the 64-bit WIC decoder is not registered from Program Files\\iftrv"
[ "$(value "$wic_class\\InprocServer32" "" /reg:32)" = 'C:\Program Files\iftrv\32-bit\trvwic.dll' ] ||
  fail "the 32-bit WIC decoder is not registered where 32-bit programs look"
[ "$(value "$wic_instance" CLSID)" = '{E2C983F2-7422-4219-A6D0-2FF9FDC42896}' ] ||
  fail "the WIC decoder is not in WIC's list of decoders"
[ "$(value "$thumb_class\\InprocServer32" "")" = 'C:\Program Files\iftrv\trvthumb.dll' ] ||
  fail "the thumbnail handler is not registered"
[ "$(value "$classes\\.trv\\$slot" "")" = "$ours" ] || fail "the free thumbnail slot of .trv was not given to ours"
[ "$(value "$classes\\.tr4\\$slot" "")" = "$other" ] || fail "another program's thumbnail slot of .tr4 was replaced"
[ "$(value "$classes\\.tr4" PerceivedType)" = image ] || fail ".tr4 was not made an image"
[ "$(value "$classes\\.trv" PerceivedType)" = picture ] || fail "another program's PerceivedType of .trv was replaced"
version=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p')
entries=$(our_entries)
[ "$(echo "$entries" | grep -c .)" -eq 1 ] || fail "Settings, Apps lists iftrv $(echo "$entries" | grep -c .) times"
entry=$(echo "$entries" | head -n 1)
[ "$(value "$entry" DisplayVersion)" = "$version" ] && [ "$(value "$entry" Publisher)" = "The iftrv developers" ] &&
  [ "$(value "$entry" Size)" -gt 0 ] 2>/dev/null ||  # Wine keeps the installer's ARPSIZE there
  fail "the entry in Settings, Apps lacks its version, publisher or size"

# What a viewer does, in both machines' processes.
for client in "$build64/wic_client.exe" "$build32/wic_client.exe"; do
  scratch=$work/scratch-$(basename "$(dirname "$client")")
  "$wine64" "$client" installed "$(windows_path "$samples")" "$(windows_path "$scratch")" ||
    fail "the WIC client $client failed with the installed decoders"
  rm -rf "$scratch"
done

# A later version replaces this one; this one then refuses to go over it.
newer=$work/iftrv-newer-x64.msi
newer_version=${version%.*}.$((${version##*.} + 1))
bash "$root/scripts/build-msi.sh" "$(dirname "$msi")/msi-stage" "$newer_version" "$newer" ||
  fail "cannot build an installer of version $newer_version"
installed "$newer" || fail "the upgrade to $newer_version failed"
entries=$(our_entries)
entry=$(echo "$entries" | head -n 1)
[ "$(echo "$entries" | grep -c .)" -eq 1 ] && [ "$(value "$entry" DisplayVersion)" = "$newer_version" ] ||
  fail "after the upgrade Settings, Apps lists iftrv $(echo "$entries" | grep -c .) times, not once at $newer_version"
[ "$(value "$classes\\.trv\\$slot" "")" = "$ours" ] && [ "$(value "$classes\\.tr4" PerceivedType)" = image ] ||
  fail "the upgrade lost our thumbnail slot or PerceivedType"
installed "$msi" 2>/dev/null && fail "the older installer installed over the newer version"
[ "$(value "$entry" DisplayVersion)" = "$newer_version" ] || fail "the older installer replaced the newer version"

"$wine64" msiexec /x "$(windows_path "$newer")" /qn || fail "msiexec /x failed"
[ ! -e "$folder" ] || fail "the uninstall left $(cd "$folder" && find . | tr '\n' ' ')"
for view in "" /reg:32; do
  key_exists "$wic_class" $view && fail "the uninstall left the WIC decoder's class key ${view:-(64-bit)}"
  key_exists "$wic_instance" $view && fail "the uninstall left the WIC decoder's entry in WIC's list ${view:-(64-bit)}"
done
key_exists "$thumb_class" && fail "the uninstall left the thumbnail handler's class key"
key_exists "$classes\\.trv\\$slot" && fail "the uninstall left .trv's thumbnail slot"
[ -z "$(value "$classes\\.tr4" PerceivedType)" ] || fail "the uninstall left .tr4's PerceivedType"
[ "$(value "$classes\\.tr4\\$slot" "")" = "$other" ] || fail "the uninstall took another program's slot of .tr4"
[ "$(value "$classes\\.trv" PerceivedType)" = picture ] || fail "the uninstall took another program's PerceivedType of .trv"
key_exists "$entry" && fail "the uninstall left its entry in Settings, Apps"

wineserver -k
[ "$failed" -eq 0 ] && rm -rf "$work" &&
  echo "installer: installed, used by WIC clients of both machines, upgraded, removed without a trace of ours"
exit "$failed"
