#!/usr/bin/env bash
# Builds the plug-in a second time, from scratch, into another build folder
# with the win32 preset's settings and fails unless the result is
# byte-identical to build/win32/iftrv.spi and neither file holds the path of
# the source or of its build folder.
#
# usage: tests/win32/check_reproducible.sh SCRATCH_BUILD_FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
first=$root/build/win32/iftrv.spi
again=$1

rm -rf "$again"
cmake --preset win32 -B "$again" >/dev/null
cmake --build "$again" --target iftrv -j 4 >/dev/null

failed=0
cmp -s "$first" "$again/iftrv.spi" || { echo "check-reproducible: $first and $again/iftrv.spi differ" >&2; failed=1; }
for file in "$first" "$again/iftrv.spi"; do
  for path in "$root" "$again"; do
    if grep -q -F -a "$path" "$file"; then
      echo "check-reproducible: $file holds the path $path" >&2
      failed=1
    fi
  done
done
[ "$failed" -eq 0 ] || exit 1
rm -rf "$again"
echo "check-reproducible: two builds of iftrv.spi in two folders are byte-identical"
