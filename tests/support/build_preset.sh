#!/usr/bin/env bash
# Brings another preset's tree up to date for the tests that read what it
# builds (the web tests read the web preset's site), configuring it first
# when it never was; one build of a tree at a time, as package-windows.sh
# and run-wine-tests.sh take the same lock. Exits 77, which CTest counts as
# skipped, when the preset's compiler is not installed.
# usage: build_preset.sh PRESET COMPILER WHAT_TO_INSTALL
set -euo pipefail
cd "$(dirname "$0")/../.."
preset=$1 compiler=$2 install=$3
if ! command -v "$compiler" >/dev/null; then
  echo "skipped: $compiler is missing: $install"
  exit 77
fi
build=$(sed -n "/\"name\": \"$preset\"/,/binaryDir/s|.*\"binaryDir\": \"\${sourceDir}/\([^\"]*\)\".*|\1|p" CMakePresets.json | head -1)
[ -n "$build" ] || { echo "build_preset: no preset $preset in CMakePresets.json" >&2; exit 2; }
mkdir -p build
exec 9>"build/$preset.lock"
flock 9
[ -f "$build/build.ninja" ] || cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
