#!/usr/bin/env bash
# Builds the plug-in and its zip a second time, from scratch, into another
# build folder with the win32 preset's settings and fails unless both are
# byte-identical to those in build/win32 and neither plug-in file holds the
# path of the source or of its build folder.
#
# usage: tests/windows/check_reproducible.sh ZIP_NAME SCRATCH_BUILD_FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
first=$root/build/win32
zip=$1
again=$2

rm -rf "$again"
bash scripts/package-win32.sh "$again" >/dev/null 2>&1 ||
  { echo "check-reproducible: cannot build the package in $again" >&2; exit 1; }

failed=0
differs() { echo "check-reproducible: $first/$1 and $again/$1 differ" >&2; failed=1; }
cmp -s "$first/iftrv.spi" "$again/iftrv.spi" || differs iftrv.spi
cmp -s "$first/$zip" "$again/$zip" || differs "$zip"
for file in "$first/iftrv.spi" "$again/iftrv.spi"; do
  for path in "$root" "$again"; do
    if grep -q -F -a "$path" "$file"; then
      echo "check-reproducible: $file holds the path $path" >&2
      failed=1
    fi
  done
done
[ "$failed" -eq 0 ] || exit 1
rm -rf "$again" "$again.lock"
echo "check-reproducible: two builds in two folders give the same iftrv.spi and $zip"
