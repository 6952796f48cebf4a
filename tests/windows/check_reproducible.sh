#!/usr/bin/env bash
# Builds both plug-ins, both WIC decoders and the thumbnail handler a
# second time, from scratch, into other build folders with the win32 and
# win64 presets' settings, and the zip a second time into another folder,
# and fails unless all of them are byte-identical to those in build/win32, build/win64 and build/windows and
# no DLL holds the path of the source or of its build folder.
#
# usage: tests/windows/check_reproducible.sh ZIP_FOLDER SCRATCH_FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
first_zip=$1
again=$2

rm -rf "$again"
mkdir -p "$again"
failed=0
differs() { echo "check-reproducible: $1 and $2 differ" >&2; failed=1; }
for machine_plugin in win32/iftrv.spi win64/iftrv.sph win32/trvwic.dll win64/trvwic.dll win64/trvthumb.dll; do
  machine=${machine_plugin%/*}
  plugin=${machine_plugin#*/}
  target=${plugin%.*}
  { cmake --preset "$machine" -B "$again/$machine" && cmake --build "$again/$machine" --target "$target"; } >/dev/null 2>&1 ||
    { echo "check-reproducible: cannot build $plugin in $again/$machine" >&2; exit 1; }
  cmp -s "$root/build/$machine_plugin" "$again/$machine_plugin" ||
    differs "$root/build/$machine_plugin" "$again/$machine_plugin"
  for file in "$root/build/$machine_plugin" "$again/$machine_plugin"; do
    for path in "$root" "$again"; do
      if grep -q -F -a "$path" "$file"; then
        echo "check-reproducible: $file holds the path $path" >&2
        failed=1
      fi
    done
  done
done

zip=$(bash scripts/package-windows.sh "$again/windows" | sed -n 's/^Windows download: \(.*\.zip\)$/\1/p')
[ -f "$zip" ] || { echo "check-reproducible: no zip in $again/windows" >&2; exit 1; }
cmp -s "$first_zip/${zip##*/}" "$zip" || differs "$first_zip/${zip##*/}" "$zip"
[ "$failed" -eq 0 ] || exit 1
rm -rf "$again"
echo "check-reproducible: two builds in two folders give the same iftrv.spi, iftrv.sph, both trvwic.dll, trvthumb.dll and ${zip##*/}"
