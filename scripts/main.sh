#!/usr/bin/env bash
# Sets everything up, builds everything and turns the bundled sample pictures
# into PNG files; leaves build/win32/iftrv.spi ready for a Windows viewer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)
for preset in native win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
if [ -f scripts/convert-samples.sh ]; then
  bash scripts/convert-samples.sh
fi
echo "Windows plug-in: $(pwd)/build/win32/iftrv.spi"
