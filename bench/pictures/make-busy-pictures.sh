#!/usr/bin/env bash
# Remakes the benchmark's two busy pictures: seeded ImageMagick plasmas of
# 200 and 400 lines, dithered to the 8 colours by our own encoder. They are
# kept as files, so that the benchmark needs no ImageMagick and its pictures
# do not change with ImageMagick's version.
# usage: bench/pictures/make-busy-pictures.sh [BUILD_DIR]   (default build/native, with trvtool built)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for lines in 200 400; do
  convert -seed 1 -size "640x$lines" plasma:fractal "$work/plasma_$lines.png"
  "$build/trvtool" encode --dither --force "$work/plasma_$lines.png" "$root/bench/pictures/busy_$lines.trv"
done
