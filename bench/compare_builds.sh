#!/usr/bin/env bash
# The decoder of an earlier commit against this tree's, side by side in one
# process each: GetPicture and trv_decode natively (compare_builds), and the
# web build's trv_decode in Node (compare_web_builds.js), over the samples
# and the benchmark's busy pictures. The earlier commit is exported to
# build/compare-before and built there; this tree's builds must exist.
#
#   bash bench/compare_builds.sh BEFORE_COMMIT [ROUNDS]   (builds: build/native, build/web)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=${1:?usage: bench/compare_builds.sh BEFORE_COMMIT [ROUNDS]}
rounds=${2:-40}
before=$root/build/compare-before
pictures=("$root"/samples/*.trv "$root"/bench/pictures/*.trv)

rm -rf "$before/src"
mkdir -p "$before/src"
git -C "$root" archive "$commit" | tar -x -C "$before/src"
cmake -S "$before/src" -B "$before/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$before/native" --target iftrv trv_shared >/dev/null
# The web preset's environment (Debian's emscripten needs its NODE_PATH)
# reaches only builds made through the preset, so it is given here as well.
(cd "$before/src" && cmake --preset web -B "$before/web-build" -DTRV_WEB_SITE_DIR="$before/web" >/dev/null &&
  NODE_PATH=/usr/share/nodejs cmake --build "$before/web-build" --target trv_web >/dev/null)

"$root/build/native/bench/compare_builds" "$before/native" "$root/build/native" "$rounds" "${pictures[@]}"
node "$root/bench/compare_web_builds.js" "$before/web/trv.js" "$root/build/web/trv.js" "$rounds" "${pictures[@]}"
