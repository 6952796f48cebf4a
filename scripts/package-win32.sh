#!/usr/bin/env bash
# Builds the Windows download, build/win32/iftrv-VERSION-win32.zip (the
# win32 preset's "package" target), with its SHA-256 sum beside it in
# iftrv-VERSION-win32.zip.sha256, and prints both paths and the sum.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(pwd)/build/win32

# One build of the win32 tree at a time: the Wine tests build it too.
mkdir -p build
exec 9>build/win32.lock
flock 9

[ -f "$build/build.ninja" ] || cmake --preset win32 >/dev/null
cmake --build --preset win32 --target package >&2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip=$build/iftrv-$version-win32.zip
(cd "$build" && sha256sum --check --quiet "${zip##*/}.sha256") ||
  { echo "package-win32: $zip does not match $zip.sha256" >&2; exit 1; }
echo "Windows download: $zip"
echo "SHA-256: $(cut -d ' ' -f 1 "$zip.sha256") (in $zip.sha256)"
