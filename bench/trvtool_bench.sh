#!/usr/bin/env bash
# trvtool over 2,000 pictures (the six samples in turn), side by side in one
# run, each into an empty folder, the two commands of a pair in turn round by
# round:
#   - trvtool convert -j 1 against the trvtool of commit BEFORE (built here
#     unless TRVTOOL_BEFORE names one): CPU time (user and system) and wall
#     time, the medians of ROUNDS rounds, and the PNG bytes both write;
#   - trvtool convert with its default jobs against ImageMagick's
#     `mogrify -format png` on the same pictures as PNG files (with MOGRIFY=1;
#     installs ImageMagick when mogrify is missing).
# usage: bench/trvtool_bench.sh [BUILD_DIR]   (default build/native, trvtool built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
rounds=${ROUNDS:-5}
pictures=${PICTURES:-2000}
before_commit=${BEFORE:-f7b2ecb}
after="$build/trvtool"
[ -x "$after" ] || { echo "trvtool_bench: build $after first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

before=${TRVTOOL_BEFORE:-}
if [ -z "$before" ]; then
  echo "== building trvtool of $before_commit"
  mkdir "$work/before-src"
  git archive "$before_commit" | tar -x -C "$work/before-src"
  cmake -S "$work/before-src" -B "$work/before-build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$work/before-build" --target trvtool -j 6 >/dev/null
  before="$work/before-build/trvtool"
fi

# The pictures: the samples in turn, each with its golden PNG for mogrify.
mkdir "$work/trv" "$work/png"
samples=(colour_bars_200 test_card_200 test_card_400 gradients_200 gradients_400 mandelbrot_400)
for ((i = 0; i < pictures; i++)); do
  sample=${samples[i % ${#samples[@]}]}
  name=$(printf 'p%04d' "$i")
  cp "samples/$sample.trv" "$work/trv/$name.trv"
  cp "samples/$sample.png" "$work/png/$name.png"
done
inputs=("$work"/trv/*.trv)

# timed NAME COMMAND...: one run into a fresh $work/out-NAME; appends "cpu wall"
# (seconds) to $work/NAME.times.
timed() {
  local name=$1
  shift
  rm -rf "$work/out-$name" && mkdir "$work/out-$name"
  local TIMEFORMAT='%U %S %R' took
  took=$({ time "$@" -d "$work/out-$name" "${inputs[@]}" >/dev/null; } 2>&1)
  awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }' <<<"$took" >>"$work/$name.times"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column_median() { cut -d' ' -f"$2" "$work/$1.times" | median; }
bytes_of() { du -cb "$work/out-$1"/*.png | tail -1 | cut -f1; }
ratio() { awk "BEGIN { printf \"%.3f\", $1 / $2 }"; }

echo "== $pictures pictures, $rounds rounds in turn, $(nproc) cores"
for ((round = 0; round < rounds; round++)); do
  timed after "$after" convert -j 1
  timed before "$before" convert -j 1
done
printf '%-36s %8s %8s %12s\n' "" "cpu s" "wall s" "PNG bytes"
for name in after before; do
  printf '%-36s %8s %8s %12s\n' "trvtool convert -j 1, $name" "$(column_median $name 1)" "$(column_median $name 2)" "$(bytes_of $name)"
done
echo "after / before: CPU $(ratio "$(column_median after 1)" "$(column_median before 1)"), wall" \
  "$(ratio "$(column_median after 2)" "$(column_median before 2)"), PNG bytes $(ratio "$(bytes_of after)" "$(bytes_of before)")"

if [ "${MOGRIFY:-0}" = 1 ]; then
  if ! command -v mogrify >/dev/null; then
    if [ "$(id -u)" -ne 0 ]; then echo "trvtool_bench: needs ImageMagick's mogrify (apt-get install imagemagick)" >&2; exit 1; fi
    apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends imagemagick >/dev/null
  fi
  inputs_png=("$work"/png/*.png)
  for ((round = 0; round < rounds; round++)); do
    timed jobs "$after" convert
    rm -rf "$work/out-mogrify" && mkdir "$work/out-mogrify"
    TIMEFORMAT='%U %S %R'
    { time mogrify -path "$work/out-mogrify" -format png "${inputs_png[@]}" >/dev/null; } 2>&1 |
      awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }' >>"$work/mogrify.times"
  done
  echo "mogrify / trvtool default jobs, wall: $(ratio "$(column_median mogrify 2)" "$(column_median jobs 2)")"
fi
