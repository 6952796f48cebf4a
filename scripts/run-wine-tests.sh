#!/usr/bin/env bash
# Builds a Windows preset (win32 or win64) when needed and runs the Windows
# test host on its plug-in (build/win32/iftrv.spi in a 32-bit Windows
# process, build/win64/iftrv.sph in a 64-bit one) under Wine, comparing
# decoded pictures with the golden blocks that a native build wrote.
#
# usage: scripts/run-wine-tests.sh win32|win64 --build-only
#        scripts/run-wine-tests.sh win32|win64 GOLDEN_FOLDER
#        scripts/run-wine-tests.sh win64 --thumbnails   (Explorer's thumbnail handler)
#        scripts/run-wine-tests.sh win32|win64 --wic    (the WIC decoder, from its class factory)
#        scripts/run-wine-tests.sh win64 --installer    (the MSI of build/windows, in a fresh prefix)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
usage="usage: scripts/run-wine-tests.sh win32|win64 --build-only | GOLDEN_FOLDER | --thumbnails | --wic | --installer"
[ $# -eq 2 ] || { echo "$usage" >&2; exit 2; }
preset=$1
case "$preset" in
  win32) plugin=iftrv.spi ;;
  win64) plugin=iftrv.sph ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
build=$root/build/$preset

# Test runs of several native builds may start at once: one build of the
# tree and one user of its Wine prefix at a time.
mkdir -p "$root/build"
exec 9>"$root/build/$preset.lock"
flock 9

[ -f "$build/build.ninja" ] || cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
[ "$2" = "--build-only" ] && exit 0
# Wine names a Windows file on disk in the character set of the Unix
# locale: without a UTF-8 one (LANG unset, or C) the host's file names in
# Japanese and Greek cannot be made. Whatever the caller's locale, Wine
# runs in this one.
export LC_ALL=C.UTF-8
if [ "$2" = "--installer" ]; then
  # A prefix of its own, made afresh; the 32-bit client's build too.
  [ "$preset" = win64 ] || { echo "$usage" >&2; exit 2; }
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  exec bash "$root/windows/tests/run_installer.sh" "$root/build/windows/iftrv-$version-x64.msi" "$build" \
    "$root/build/win32" "$root/samples" "$build/installer-test"
fi

# A prefix of our own inside the build tree, of the build's machine; console
# only, so no display, and no Mono or Gecko installers. Debian keeps the
# 64-bit loader out of PATH.
export WINEPREFIX=$build/wineprefix WINEARCH=$preset WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
wine=wine
if [ "$preset" = win64 ]; then
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  export WINELOADER=$wine
fi
command -v "$wine" >/dev/null ||
  { echo "run-wine-tests: $wine is not installed (bash scripts/install-deps.sh tests)" >&2; exit 1; }
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "run-wine-tests: creating the Wine prefix $WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || { echo "run-wine-tests: wineboot could not create $WINEPREFIX" >&2; exit 1; }
fi

# shellcheck source=windows/tests/wine_shell.sh
. "$root/windows/tests/wine_shell.sh"
status=0
if [ "$2" = "--thumbnails" ]; then
  # The client leaves the 200-line test card's 256-pixel thumbnail beside
  # the DLL, for a person to look at.
  "$wine" "$build/thumbnail_client.exe" "$(windows_path "$build/trvthumb.dll")" \
    "$(windows_path "$root/samples")" "$(windows_path "$build/thumbnail-test_card_200.bmp")" || status=$?
  bash "$root/windows/tests/run_install_scripts.sh" "$wine" "$build" "$root/build/win32" "$build/thumbnail-scripts" ||
    status=1
  wineserver -w
  exit "$status"
fi
if [ "$2" = "--wic" ]; then
  # The client leaves the 200-line test card's frame beside the DLL as a
  # PNG written by WIC's own encoder, for a person to look at.
  rm -rf "$build/wic-scratch"
  "$wine" "$build/wic_client.exe" direct "$(windows_path "$build/trvwic.dll")" "$(windows_path "$root/samples")" \
    "$(windows_path "$build/wic-scratch")" "$(windows_path "$build/wic-test_card_200.png")" || status=$?
  rm -rf "$build/wic-scratch"
  wineserver -w
  exit "$status"
fi
golden=$(cd "$2" && pwd)
# A fresh folder for the host's test files; a crashed run may have left some.
scratch=$build/wine-scratch
rm -rf "$scratch"
mkdir -p "$scratch"
"$wine" "$build/wine_host.exe" "$(windows_path "$build/$plugin")" "$(windows_path "$golden")" \
  "$(windows_path "$scratch")" || status=$?
wineserver -w
exit "$status"
