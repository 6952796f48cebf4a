#!/usr/bin/env bash
# Converts every picture of samples/ and samples/edge/ to PNG with trvtool,
# into BUILD_DIR/samples-png/ (and its edge/ folder), and says where they are.
# usage: scripts/convert-samples.sh [BUILD_DIR]   (default build/native, with trvtool built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
out=$build/samples-png
mkdir -p "$out/edge"
"$build/trvtool" convert --force -d "$out" samples/*.trv
"$build/trvtool" convert --force -d "$out/edge" samples/edge/*.trv samples/edge/*.tr4
echo "Sample pictures as PNG: $(cd "$out" && pwd) (format edge cases in $(cd "$out/edge" && pwd))"
