#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every suite:
# the native suite, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (which also run the Windows plug-ins in 32-bit
# and 64-bit Windows processes under Wine and the web viewer in Chromium),
# the Debian packages in a clean Debian chroot, and pillow_trv on the next
# Debian release's Pillow. Every step runs whatever became of the ones before
# it; each step's whole output goes to build/test-logs/, and the run ends
# with one table of them and a non-zero exit if anything failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

logs=$(pwd)/build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
jobs=$(nproc)
rows=()
totals=(0 0 0)

# step NAME COMMAND...: runs COMMAND with its output in build/test-logs/NAME.log
# and records one row. Counts come from the log's closing line
# "[WORD: ]N passed, N failed[, N skipped]" where the step prints one, from
# a JUnit file NAME.xml beside the log where it writes one, else from the
# exit status (1 passed or 1 failed).
step() {
  local name=$1 log=$logs/${1// /-}.log junit=$logs/${1// /-}.xml
  shift
  local start=$SECONDS
  printf '== %-22s' "$name"
  TRV_JUNIT=$junit "$@" >"$log" 2>&1
  local status=$? seconds=$((SECONDS - start)) counts
  if [ -f "$junit" ]; then
    counts=$(/usr/bin/python3 scripts/junit_counts.py "$junit")
  else
    counts=$(sed -nE 's/^([A-Za-z-]+: )?([0-9]+) passed, ([0-9]+) failed(, ([0-9]+) skipped)?$/\2 \3 \5/p' "$log" | tail -1)
  fi
  local passed failed skipped
  read -r passed failed skipped <<<"${counts:-0 0 0}"
  skipped=${skipped:-0}
  # A step that failed without counting a failure counts as one.
  if [ "$status" -ne 0 ] && [ "${failed:-0}" -eq 0 ]; then failed=1; fi
  if [ -z "$counts" ] && [ "$status" -eq 0 ]; then passed=1; fi
  printf '%s (%s)\n' "$([ "$status" -eq 0 ] && echo ok || echo FAILED)" "$(duration "$seconds")"
  if [ -f "$junit" ]; then
    /usr/bin/python3 scripts/junit_counts.py --report "$junit"
  elif [ "$status" -ne 0 ]; then
    tail -n 40 "$log" | sed 's/^/   | /'
  fi
  [ "$status" -eq 0 ] || echo "   (the whole output: $log)"
  rows+=("$name"$'\t'"$passed"$'\t'"$failed"$'\t'"$skipped"$'\t'"$seconds")
  totals=($((totals[0] + passed)) $((totals[1] + failed)) $((totals[2] + skipped)))
}

duration() {
  printf '%dm %02ds' $(($1 / 60)) $(($1 % 60))
}

build() {
  cmake --preset "$1" && cmake --build --preset "$1" -j "$jobs" -- -k 0
}

suite() {
  ctest --preset "$1" -j "$jobs" --output-junit "$TRV_JUNIT"
}

started=$SECONDS
step set-up bash scripts/install-deps.sh all
for preset in web native asan win32 win64; do
  step "build $preset" build "$preset"
done
step "tests native" suite native
step "tests asan" suite asan
step "Debian packages" bash tests/packages/check_packages.sh build/native
step "Pillow of Debian 13" bash tests/packages/check_newer_pillow.sh

echo
printf '%-22s %8s %8s %8s %9s\n' suite passed failed skipped time
for row in "${rows[@]}"; do
  IFS=$'\t' read -r name passed failed skipped seconds <<<"$row"
  printf '%-22s %8d %8d %8d %9s\n' "$name" "$passed" "$failed" "$skipped" "$(duration "$seconds")"
done
printf '%-22s %8d %8d %8d %9s\n' all "${totals[0]}" "${totals[1]}" "${totals[2]}" "$(duration $((SECONDS - started)))"
echo
echo "test.sh: ${totals[0]} passed, ${totals[1]} failed, ${totals[2]} skipped"
[ "${totals[1]}" -eq 0 ]
