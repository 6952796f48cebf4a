#!/usr/bin/env bash
# trvtool over 1,000 pictures, side by side in one run:
#   - trvtool convert with its default jobs against ImageMagick's
#     `mogrify -format png` on the same pictures as PNG files;
#   - trvtool convert -j 1 against trvtool before this tool's rework (commit
#     BEFORE, built here unless TRVTOOL_BEFORE names a binary), both PNG;
#   - the sizes of the PNG files both trvtools write.
# Every run writes into an empty folder; each time is the best of ROUNDS.
# usage: bench/trvtool_bench.sh [BUILD_DIR]   (default build/native, trvtool built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
rounds=${ROUNDS:-3}
pictures=1000
before_commit=${BEFORE:-9e607e3}
after="$build/trvtool"
[ -x "$after" ] || { echo "trvtool_bench: build $after first" >&2; exit 1; }

if ! command -v mogrify >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then echo "trvtool_bench: needs ImageMagick's mogrify (apt-get install imagemagick)" >&2; exit 1; fi
  apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends imagemagick >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

before=${TRVTOOL_BEFORE:-}
if [ -z "$before" ]; then
  echo "== building trvtool of $before_commit"
  mkdir "$work/before-src"
  git archive "$before_commit" | tar -x -C "$work/before-src"
  cmake -S "$work/before-src" -B "$work/before-build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$work/before-build" --target trvtool -j 8 >/dev/null
  before="$work/before-build/trvtool"
fi

# 1,000 pictures: the samples in turn, each with its golden PNG for mogrify.
mkdir "$work/trv" "$work/png"
samples=(colour_bars_200 test_card_200 test_card_400 gradients_200 gradients_400 mandelbrot_400)
for ((i = 0; i < pictures; i++)); do
  sample=${samples[i % ${#samples[@]}]}
  name=$(printf 'p%04d' "$i")
  cp "samples/$sample.trv" "$work/trv/$name.trv"
  cp "samples/$sample.png" "$work/png/$name.png"
done

calc() { awk "BEGIN { print $1 }"; }

# best_time COMMAND...: the fastest of $rounds runs into a fresh $work/out, in seconds.
best_time() {
  local best="" took
  for ((round = 0; round < rounds; round++)); do
    rm -rf "$work/out" && mkdir "$work/out"
    local start=$(date +%s.%N)
    "$@" >/dev/null
    took=$(calc "$(date +%s.%N) - $start")
    if [ -z "$best" ] || [ "$(calc "$took < $best")" = 1 ]; then best=$took; fi
  done
  printf '%s' "$best"
}
bytes_of() { du -cb "$work/out"/*.png | tail -1 | cut -f1; }

echo "== $pictures pictures, best of $rounds, $(nproc) cores"
after_jobs=$(best_time "$after" convert -d "$work/out" "$work"/trv/*.trv)
mogrify=$(best_time mogrify -path "$work/out" -format png "$work"/png/*.png)
after_single=$(best_time "$after" convert -j 1 -d "$work/out" "$work"/trv/*.trv)
after_bytes=$(bytes_of)
before_single=$(best_time "$before" convert -d "$work/out" "$work"/trv/*.trv)
before_bytes=$(bytes_of)
after_bmp=$(best_time "$after" convert -j 1 --format bmp -d "$work/out" "$work"/trv/*.trv)

ms() { awk "BEGIN { printf \"%.3f\", 1000 * $1 / $pictures }"; }
ratio() { awk "BEGIN { printf \"%.1f\", $1 / $2 }"; }
printf '%-44s %8.3f s %8s ms/picture\n' \
  "trvtool convert, default jobs" "$after_jobs" "$(ms "$after_jobs")" \
  "mogrify -format png" "$mogrify" "$(ms "$mogrify")" \
  "trvtool convert -j 1 (PNG)" "$after_single" "$(ms "$after_single")" \
  "trvtool convert of $before_commit (PNG, one job)" "$before_single" "$(ms "$before_single")" \
  "trvtool convert -j 1 --format bmp" "$after_bmp" "$(ms "$after_bmp")"
echo "mogrify / trvtool default jobs:        $(ratio "$mogrify" "$after_jobs")x (goal: at least 10)"
echo "before / trvtool -j 1:                 $(ratio "$before_single" "$after_single")x (goal: at least 4)"
echo "PNG bytes before $before_bytes, after $after_bytes: $(awk "BEGIN { printf \"%.1f\", 100 * $after_bytes / $before_bytes }") % (goal: at most 110)"
