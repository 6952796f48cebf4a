#!/usr/bin/env bash
# Builds the Windows download, iftrv-VERSION-win32.zip (the win32 preset's
# "package" target), with its SHA-256 sum beside it in
# iftrv-VERSION-win32.zip.sha256, and prints both paths and the sum.
# The zip's file times are the commit's time in UTC, so that two builds of
# one commit give the same zip and the same sum.
#
# usage: scripts/package-win32.sh [BUILD_FOLDER]   (default build/win32)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-$root/build/win32}

# One build of a win32 tree at a time: the Wine tests build it too.
mkdir -p "$(dirname "$build")"
exec 9>"$build.lock"
flock 9

[ -f "$build/build.ninja" ] || cmake --preset win32 -B "$build" >/dev/null
commit_time=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
if [ -n "$commit_time" ]; then
  export SOURCE_DATE_EPOCH=$commit_time
fi
TZ=UTC cmake --build "$build" --target package >&2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip=$build/iftrv-$version-win32.zip
(cd "$build" && sha256sum --check --quiet "${zip##*/}.sha256") ||
  { echo "package-win32: $zip does not match $zip.sha256" >&2; exit 1; }
echo "Windows download: $zip"
echo "SHA-256: $(cut -d ' ' -f 1 "$zip.sha256") (in $zip.sha256)"
