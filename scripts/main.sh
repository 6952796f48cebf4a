#!/usr/bin/env bash
# Sets everything up, builds everything and turns the bundled sample pictures
# into PNG files; leaves the Windows downloads, the installer
# build/windows/iftrv-VERSION-x64.msi and the zip
# build/windows/iftrv-VERSION-windows.zip, each with its .sha256 file, the
# Python wheel in build/python/ and the Debian packages in build/deb/, and
# prints where everything is and the downloads' sums.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh native windows web
jobs=$(nproc)
for preset in native win32 win64 web; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
bash scripts/convert-samples.sh
bash scripts/package-windows.sh
# The Python wheel, carrying a libtrv.so.1 of its own, by Debian's build tools.
rm -f build/python/pillow_trv-*.whl
/usr/bin/python3 -m build --no-isolation --wheel --outdir build/python python >/dev/null
echo "Windows plug-ins: $(pwd)/build/win32/iftrv.spi (32-bit), $(pwd)/build/win64/iftrv.sph (64-bit)"
echo "Web viewer: $(pwd)/build/web/index.html"
echo "Python wheel: $(ls "$(pwd)"/build/python/pillow_trv-*.whl)"
bash scripts/package-deb.sh >/dev/null
echo "Debian packages (sudo apt-get install ./build/deb/*.deb):"
ls "$(pwd)"/build/deb/*.deb
