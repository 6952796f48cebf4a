#!/usr/bin/env bash
# Builds the win32 preset when needed and runs the Windows test host on
# build/win32/iftrv.spi in a 32-bit Windows process under Wine, comparing
# decoded pictures with the golden blocks that a native build wrote.
#
# usage: scripts/run-wine-tests.sh --build-only
#        scripts/run-wine-tests.sh GOLDEN_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/win32
[ $# -eq 1 ] || { echo "usage: scripts/run-wine-tests.sh --build-only | GOLDEN_FOLDER" >&2; exit 2; }

# Test runs of several native builds may start at once: one build of the
# win32 tree and one user of its Wine prefix at a time.
mkdir -p "$root/build"
exec 9>"$root/build/win32.lock"
flock 9

[ -f "$build/build.ninja" ] || cmake --preset win32 >/dev/null
cmake --build --preset win32
[ "$1" = "--build-only" ] && exit 0
golden=$(cd "$1" && pwd)

# A prefix of our own inside the build tree; console only, so no display,
# and no Mono or Gecko installers.
export WINEPREFIX=$build/wineprefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
command -v wine >/dev/null || { echo "run-wine-tests: wine is not installed (scripts/install-deps.sh)" >&2; exit 1; }
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "run-wine-tests: creating the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || { echo "run-wine-tests: wineboot could not create $WINEPREFIX" >&2; exit 1; }
fi

# Z: is the whole Unix file system in every Wine prefix.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# A fresh folder for the host's test files; a crashed run may have left some.
scratch=$build/wine-scratch
rm -rf "$scratch"
mkdir -p "$scratch"
status=0
wine "$build/wine_host.exe" "$(windows_path "$build/iftrv.spi")" "$(windows_path "$golden")" \
  "$(windows_path "$scratch")" || status=$?
wineserver -w
exit "$status"
