#!/usr/bin/env bash
# Rebuilds samples/: draws the images with make_sample_images, encodes them
# with trvtool encode (dithering those that are not of the 8 colours), writes
# the hand-made streams of samples/edge/, and renders every stream to its
# golden PNG with trvtool convert.
# usage: samples/make-samples.sh [BUILD_DIR]   (default build/native, built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tools/make_sample_images" "$work" > "$work/list"
while read -r image how; do
  dither=()
  [ "$how" = dither ] && dither=(--dither)
  "$build/trvtool" encode "${dither[@]}" --force "$work/$image" "$root/samples/${image%.png}.trv"
done < "$work/list"
bash "$root/samples/edge/make-edge.sh"
"$build/trvtool" convert --force -d "$root/samples" "$root"/samples/*.trv
"$build/trvtool" convert --force -d "$root/samples/edge" "$root"/samples/edge/*.trv "$root"/samples/edge/*.tr4
