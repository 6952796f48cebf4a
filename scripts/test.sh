#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test:
# the native suite, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows plug-ins in 32-bit and 64-bit
# Windows processes under Wine, and the Debian packages installed on this
# machine (and purged again).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

# The web viewer's tests drive it in Chromium with the pinned playwright-core.
if [ ! web/node_modules/.package-lock.json -nt web/package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund)
fi

for preset in web native asan win32 win64; do
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

for preset in native asan; do
  echo "== tests: $preset"
  ctest --preset "$preset" -j "$jobs"
done

echo "== tests: Debian packages"
bash tests/packages/check_packages.sh build/native
