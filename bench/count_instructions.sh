#!/usr/bin/env bash
# Instructions per picture under callgrind, which a busy machine does not
# disturb: each decoder decodes each benchmark picture COUNT times (after one
# uncounted warm-up), and only the decodes are counted.
#
#   bash bench/count_instructions.sh [BUILD_DIR] [COUNT]
set -euo pipefail
build=${1:-build/h-bench}
count=${2:-10}
decode_once="$build/bench/decode_once"
[ -x "$decode_once" ] || { echo "count_instructions: $decode_once: not built" >&2; exit 1; }

decoders=(memory file reference libpng libspng)
pictures=(test_card_200 test_card_400 gradients_200 gradients_400 mandelbrot_400 busy_200 busy_400 scattered all_fill)

printf '| picture |'; printf ' %s Ir |' "${decoders[@]}"; printf ' reference / memory | libpng / memory | libspng / memory |\n'
printf '|---|'; printf -- '--:|%.0s' "${decoders[@]}"; printf -- '--:|--:|--:|\n'
for picture in "${pictures[@]}"; do
  declare -A ir=()
  for decoder in "${decoders[@]}"; do
    collected=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*RunDecodes*' \
      "$decode_once" "$decoder" "$picture" "$count" 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    [ -n "$collected" ] || { echo "count_instructions: $decoder $picture: no count" >&2; exit 1; }
    ir[$decoder]=$((collected / count))
  done
  printf '| %s |' "$picture"
  for decoder in "${decoders[@]}"; do printf ' %s |' "${ir[$decoder]}"; done
  awk -v m="${ir[memory]}" -v r="${ir[reference]}" -v l="${ir[libpng]}" -v s="${ir[libspng]}" \
    'BEGIN { printf " %.1f | %.1f | %.1f |\n", r / m, l / m, s / m }'
done
