#!/usr/bin/env bash
# Sets everything up, builds everything and turns the bundled sample pictures
# into PNG files, then says in a short list what it made and where: the
# Windows plug-ins and the Windows downloads (build/windows/: the installer
# iftrv-VERSION-x64.msi and the zip iftrv-VERSION-windows.zip, each with
# its .sha256 file), the web viewer, the Python wheel in build/python/, the
# Debian packages in build/deb/ and the converted samples. Each step's whole
# output goes to build/main-logs/; a step that fails shows the end of its
# own and stops the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
logs=$root/build/main-logs
rm -rf "$logs"
mkdir -p "$logs"
jobs=$(nproc)

# step NAME COMMAND...: runs COMMAND with its output in build/main-logs/NAME.log.
step() {
  local name=$1 log=$logs/$1.log
  shift
  if ! "$@" >"$log" 2>&1; then
    echo "main.sh: $name failed:" >&2
    tail -n 40 "$log" | sed 's/^/  | /' >&2
    echo "main.sh: the whole output is in $log" >&2
    exit 1
  fi
}

build() {
  cmake --preset "$1" && cmake --build --preset "$1" -j "$jobs"
}

# The Python wheel, carrying a libtrv.so.1 of its own, by Debian's build tools.
wheel() {
  rm -f build/python/pillow_trv-*.whl
  /usr/bin/python3 -m build --no-isolation --wheel --outdir build/python python
}

step set-up bash scripts/install-deps.sh native windows web
for preset in native win32 win64 web; do
  step "build-$preset" build "$preset"
done
step samples bash scripts/convert-samples.sh
step windows bash scripts/package-windows.sh
step wheel wheel
step debian bash scripts/package-deb.sh

item() {
  printf '  %-18s %s\n' "$1" "$2"
}
echo "main.sh: made"
item "Windows plug-ins" "$root/build/win32/iftrv.spi (32-bit viewers), $root/build/win64/iftrv.sph (64-bit)"
with_sum() {
  echo "$root/$1 (SHA-256 $(cut -d' ' -f1 "$1.sha256"))"
}
item "Windows installer" "$(with_sum build/windows/iftrv-*-x64.msi)"
item "Windows zip" "$(with_sum build/windows/iftrv-*-windows.zip)"
item "Web viewer" "$root/build/web/index.html"
item "Python wheel" "$(ls "$root"/build/python/pillow_trv-*.whl)"
item "Debian packages" "$root/build/deb/ ($(ls build/deb/*.deb | wc -l) packages: sudo apt-get install ./build/deb/*.deb)"
item "trvtool" "$root/build/native/trvtool"
item "Samples as PNG" "$root/build/native/samples-png/ (edge cases in its edge/)"
echo "(each step's output: $logs/)"
